import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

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
    },
  },
  {
    files: ['e2e/**/*.mjs', '*.js'],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.node, ...globals.browser } },
  },
);
