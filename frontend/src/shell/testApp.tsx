// The whole page on a fake command client, for the view tests.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ApiProvider } from './apiContext';
import { App } from './App';
import type { AppStore } from './store';
import { fakeClient, type Answers } from './testClient';

// Draws the page with a fake client answering from `answers` (see
// fakeClient) and hands the fake back, to read the calls it recorded.
export function renderApp(answers: Answers) {
  const fake = fakeClient(answers);
  render(
    <ApiProvider client={fake.client}>
      <App />
    </ApiProvider>,
  );
  return fake;
}

// Opens a view from the sidebar and waits for its heading. A view's code
// loads when first opened: the effects of its first drawing run a moment
// after the heading shows, and are let run before the test goes on.
export async function openView(button: RegExp, heading: string | RegExp) {
  const nav = await screen.findByRole('navigation', { name: 'Views' });
  await userEvent.click(within(nav).getByRole('button', { name: button }));
  await screen.findByRole('heading', { name: heading });
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

// The store of the page drawn by renderApp, as its views get it from
// `useApp()`: read from the context above the sidebar, so the page needs no
// hook of its own for tests.
export function appStore(): AppStore {
  const nav = screen.getByRole('navigation', { name: 'Views' }) as unknown as Record<string, unknown>;
  const key = Object.keys(nav).find((k) => k.startsWith('__reactFiber$'));
  type Fiber = { return: Fiber | null; memoizedProps?: { value?: Partial<AppStore> } };
  for (let f = key ? (nav[key] as Fiber | null) : null; f; f = f.return) {
    const value = f.memoizedProps?.value;
    if (typeof value?.navigateTo === 'function') return value as AppStore;
  }
  throw new Error('no store above the sidebar');
}
