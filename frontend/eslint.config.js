import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';
import oneRoad from './eslint/oneRoad.js';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    // A form reads what its fields hold only through the field reader, so
    // every form refuses an empty, minus or oversized amount alike; records'
    // numbers are read with `num` of api/records.
    files: ['src/**/*.{ts,tsx}'],
    ignores: [
      'src/common/format.ts',
      'src/common/fieldChecks.ts',
      'src/common/refusals.ts',
      'src/**/*.test.{ts,tsx}',
    ],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/format', './format'],
              importNames: ['toNumber', 'readMoney', 'toIntOrNull'],
              message:
                'Read a field with readField/readFields (common/fieldChecks), a record with num (api/records).',
            },
          ],
        },
      ],
      // A line beside a field (a preview, an advice line, a button's label)
      // reads the field as the save does, never a number half read from it
      // ("1e3" as 1000, "3,2OO" as 3).
      'no-restricted-globals': [
        'error',
        ...['parseFloat', 'parseInt'].map((name) => ({
          name,
          message:
            'Read a field with readField/readFields (common/fieldChecks), a record with num (api/records).',
        })),
      ],
      'no-restricted-properties': [
        'error',
        ...['parseFloat', 'parseInt'].map((property) => ({
          object: 'Number',
          property,
          message:
            'Read a field with readField/readFields (common/fieldChecks), a record with num (api/records).',
        })),
      ],
    },
  },
  // A view draws from api/, common/ and the shared parts beside views/,
  // never from another view's folder: what two views share moves out to
  // where both can import it. A file `depth` folders inside its view reaches
  // views/ itself with depth + 1 steps up, so that many "../" and a name is
  // another view ("../x" from a view's own file, "../../x" from one folder
  // down). (A rule of its own, so the field-reader rule above keeps applying.)
  ...[0, 1, 2, 3].map((depth) => ({
    files: [`src/views/*/${'*/'.repeat(depth)}*.{ts,tsx}`],
    rules: {
      '@typescript-eslint/no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: `^(?:\\.\\./){${depth + 1}}(?!\\.\\./|pageAnswers$)|(^|/)views/`,
              message:
                'A view does not import from another view: move what both use to common/, api/ or a shared folder.',
            },
          ],
        },
      ],
    },
  })),
  {
    // A change sent from any door of the page says its failure
    // (eslint/oneRoad.js); the command client itself is what it guards.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/api/**', 'src/**/*.test.{ts,tsx}'],
    plugins: { merivane: oneRoad },
    rules: { 'merivane/changes-say-failures': 'error' },
  },
  {
    files: ['e2e/**/*.mjs', '*.js', 'eslint/*.js'],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.node, ...globals.browser } },
  },
);
