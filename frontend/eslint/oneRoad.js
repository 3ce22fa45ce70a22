// A change a view sends to the plan takes one road, which says its failure
// (`common/change.ts`): `change` of `useChange`, `send` of `useSend` or
// `submit` of `useItemForm`. This rule finds the commands that store from the
// command client's own tables, so a command added later is covered too: the
// command table marks what stores (`tools/merivane-cmd/commands.json`: access
// "write"; a read or a preview stores nothing) and `src/api/client.ts` names the method that sends each command. In a view,
// a call of such a method must stand inside a function handed to one of the
// road's calls, or to a prop of a component that sends it through the road
// (`RECEIVERS`: a form's `onSave`, a row editor's `remove`); and no failure is caught and dropped (`catch {}`, `.catch(() => {})`).
import { readFileSync } from 'node:fs';

const here = new URL('.', import.meta.url);
const read = (path) => readFileSync(new URL(path, here), 'utf8');

// The client's methods that send a command which may store, by name.
export function storingMethods() {
  const table = JSON.parse(read('../../tools/merivane-cmd/commands.json'));
  const storing = new Set(table.filter((c) => c.access === 'write').map((c) => c.name));
  // Each method of the client's `api` table starts a line of its own
  // (`    name: (...) =>`); the first command it calls is the one it sends.
  const source = read('../src/api/client.ts');
  const api = source.slice(source.indexOf('const api = {'), source.indexOf('return { callCommand, api }'));
  const methods = new Set();
  const starts = [...api.matchAll(/^ {4}(\w+): /gm)];
  starts.forEach((start, i) => {
    const body = api.slice(start.index, starts[i + 1]?.index ?? api.length);
    const sent = /call<[\s\S]*?>\(\s*'(\w+)'/.exec(body)?.[1];
    if (sent === undefined) throw new Error(`oneRoad: no command found for the client's ${start[1]}`);
    if (storing.has(sent)) methods.add(start[1]);
  });
  return methods;
}

const ROAD = new Set(['change', 'sendChange', 'send', 'submit']);
// The components that take a function by a prop (a form's `onSave`, a row
// editor's `remove`) and send it through the road themselves, by prop
// (`src/common/roadReceivers.json`); `common/roadReceivers.test.tsx` renders
// each with an action that fails and finds the sentence, so a function handed
// to any other component, or by another prop, is off the road.
export const RECEIVERS = JSON.parse(read('../src/common/roadReceivers.json'));

const calleeName = (call) =>
  call.callee.type === 'Identifier'
    ? call.callee.name
    : call.callee.type === 'MemberExpression' && call.callee.property.type === 'Identifier'
      ? call.callee.property.name
      : null;

const isFunction = (node) =>
  node.type === 'ArrowFunctionExpression' ||
  node.type === 'FunctionExpression' ||
  node.type === 'FunctionDeclaration';

// Whether `node` (a function, or a name of one) is handed to the road: an
// argument of its call, or a receiver's prop (itself or called for it).
function handedToRoad(node) {
  let at = node;
  if (at.parent.type === 'CallExpression' && at.parent.callee === at) at = at.parent;
  while (at.parent.type === 'ConditionalExpression' || at.parent.type === 'LogicalExpression') at = at.parent;
  const parent = at.parent;
  // `{ send: (body) => ... }`: handed to a hook under the road's name.
  if (parent.type === 'Property' && parent.value === at) {
    return parent.key.type === 'Identifier' && ROAD.has(parent.key.name);
  }
  if (parent.type === 'CallExpression' && parent.arguments.includes(at)) {
    return ROAD.has(calleeName(parent) ?? '');
  }
  if (parent.type !== 'JSXExpressionContainer' || parent.parent.type !== 'JSXAttribute') return false;
  const element = parent.parent.parent.name;
  return (
    element.type === 'JSXIdentifier' && (RECEIVERS[parent.parent.name.name] ?? []).includes(element.name)
  );
}

// The variable a function is bound to, through curried arrows and hooks that
// keep it (`useStableCallback(async () => ...)`), or null.
function boundTo(fn) {
  let at = fn;
  for (;;) {
    const parent = at.parent;
    if (parent.type === 'ArrowFunctionExpression' && parent.body === at) at = parent;
    else if (
      parent.type === 'CallExpression' &&
      parent.arguments.includes(at) &&
      !ROAD.has(calleeName(parent) ?? '')
    )
      at = parent;
    else if (parent.type === 'VariableDeclarator' && parent.init === at) return parent;
    else return null;
  }
}

function onTheRoad(context, fn) {
  if (handedToRoad(fn)) return true;
  const declarator = boundTo(fn);
  if (declarator === null) return false;
  const [variable] = context.sourceCode.getDeclaredVariables(declarator);
  const uses = variable?.references.filter((r) => !r.init) ?? [];
  return uses.length > 0 && uses.every((r) => handedToRoad(r.identifier));
}

const emptyFunction = (node) =>
  node !== undefined &&
  isFunction(node) &&
  node.body.type === 'BlockStatement' &&
  node.body.body.length === 0;

export default {
  rules: {
    'changes-say-failures': {
      meta: {
        type: 'problem',
        messages: {
          offRoad:
            '{{method}} stores: send it through the road that says its failure (change of useChange, send of useSend, submit of useItemForm, or a prop of a receiver in src/common/roadReceivers.json).',
          dropped: 'A failure caught here is dropped: say it (failureSaying), or let the road say it.',
        },
        schema: [],
      },
      create(context) {
        const storing = storingMethods();
        return {
          CallExpression(node) {
            const callee = node.callee;
            if (callee.type !== 'MemberExpression' || callee.property.type !== 'Identifier') return;
            const method = callee.property.name;
            // `.catch(() => {})`, `.then(kept, () => {})`
            const onFailure = { catch: 0, then: 1 }[method];
            if (onFailure !== undefined && emptyFunction(node.arguments[onFailure])) {
              context.report({ node, messageId: 'dropped' });
            }
            if (!storing.has(method)) return;
            for (let at = node.parent; at; at = at.parent) {
              if (isFunction(at) && onTheRoad(context, at)) return;
            }
            context.report({ node, messageId: 'offRoad', data: { method } });
          },
          CatchClause(node) {
            if (node.body.body.length === 0) context.report({ node, messageId: 'dropped' });
          },
        };
      },
    },
  },
};
