// The whole page on a fake command client, for the view tests.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ApiProvider } from './apiContext';
import { App } from './App';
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
export async function openView(button: RegExp, heading: string | RegExp, timeout?: number) {
  const nav = await screen.findByRole('navigation', { name: 'Views' }, timeout ? { timeout } : undefined);
  await userEvent.click(within(nav).getByRole('button', { name: button }));
  await screen.findByRole('heading', { name: heading });
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}
