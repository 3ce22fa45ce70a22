// Places that word a failure with a cause of their own say it only for the
// back end's refusal: a back end that did not answer (stopped, or taking the
// call and never answering until the client gave up) is said as such.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { GivenUp } from '../api/client';
import { bridgeFailure, makeCommandError, NOT_ANSWERING } from '../api/errors';
import { currentMonth } from '../common/format';
import type { Answers } from '../shell/testClient';
import { openView, renderApp } from '../shell/testApp';
import { VIEW_READS } from './pageAnswers';

const card = (id: number, name: string, balance: number) => ({
  id,
  name,
  type: 'credit_card',
  current_balance: balance,
  interest_rate: 0.2,
  cc_payment_type: 'minimum',
  cc_payment_account_id: 3,
  is_active: 1,
});
const paymentBill = (id: number, cardId: number, amount: number) => ({
  id,
  label: `Card payment ${cardId}`,
  default_amount: amount,
  pay_to_account_id: cardId,
  frequency: 'monthly',
  start_month: currentMonth(),
  is_active: 1,
});
const plan = {
  debt_free_month: '2030-01-01',
  budget: 65,
  total_interest: 100,
  card_payoffs: [],
  schedule_entries: [],
  replaces_scheduled_payments: 0,
};

interface Place {
  name: string;
  // The command whose failure the place words.
  method: keyof Answers;
  answers: Answers;
  // Opens the place and sends the command.
  send: () => Promise<void>;
  // The place's words for the back end's own refusal, kept for it.
  refusal?: readonly [detail: string, shown: string];
  // How the place's line carries a sentence, when not on its own.
  within?: (sentence: string) => string;
}

const prune: Answers = {
  listAccounts: [card(1, 'Visa', 1000), card(2, 'Amex', 400)],
  listBills: [paymentBill(10, 1, 45), paymentBill(11, 2, 20)],
  getStrategyConfig: null,
};
const CARDS_REFUSED =
  'strategy_preview: invalid: One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not pay-in-full \u2014 with a payment bill)';
const CARD_ADVICE =
  'Check that each card has an active payment bill: a payoff plan takes open cards paid by their minimum or a fixed amount, not in full.';

const PLACES: Place[] = [
  {
    name: 'Prune: Preview',
    method: 'previewStrategy',
    answers: prune,
    send: async () => {
      await openView(/Prune/, 'Prune', 10_000);
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    },
    refusal: [CARDS_REFUSED, CARD_ADVICE],
    within: (sentence) => `The app could not work out your payoff timeline (${sentence}).`,
  },
  {
    name: 'Prune: Apply',
    method: 'applyStrategy',
    answers: { ...prune, previewStrategy: plan },
    send: async () => {
      await openView(/Prune/, 'Prune', 10_000);
      await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
      await userEvent.click(await screen.findByRole('button', { name: 'Apply strategy' }));
    },
    refusal: [CARDS_REFUSED.replace('strategy_preview', 'strategy_apply'), CARD_ADVICE],
  },
  {
    name: 'Cash Flow: a tick',
    method: 'markComplete',
    answers: {
      getThisMonth: {
        bills: [{ id: 1, label: 'Rent', default_amount: 1500, display_amount: 1500, completed: false }],
        income_streams: [],
        one_time_income: [],
        one_time_expenses: [],
        transfers: [],
      },
    },
    send: async () => {
      await openView(/Cash Flow/, 'Cash Flow', 10_000);
      await userEvent.click(await screen.findByRole('button', { name: 'Mark complete: Rent' }));
    },
  },
];

// What the client rejects with when the back end did not answer.
const UNANSWERED = [
  ['stopped', () => bridgeFailure(new TypeError('Failed to fetch'))],
  ['silent past the time limit', () => bridgeFailure(new GivenUp('no answer in 15000 ms'))],
] as const;

const toast = (text: string) => screen.findByText(text, {}, { timeout: 3_000 });

describe('a failure worded with a cause of its own', () => {
  describe.each(PLACES)('$name', (place) => {
    const render = (rejection: unknown) =>
      renderApp({
        ...VIEW_READS,
        startupState: { blocked: false },
        getSettings: { projection_end_year: 2060 },
        listAccounts: [{ id: 3, name: 'Everyday', type: 'checking' }],
        listBills: [],
        listScenarios: [],
        runProjection: { months: {}, chart_series: [] },
        getAppPrefs: { update_check: false, current_version: '1.3.8' },
        ...place.answers,
        [place.method]: () => Promise.reject(rejection),
      });

    it.each(UNANSWERED)('says the back end is not answering when it is %s', async (_, rejection) => {
      render(rejection());
      await place.send();
      await toast(place.within?.(NOT_ANSWERING) ?? NOT_ANSWERING);
      await act(() => Promise.resolve());
      expect(document.body.textContent).not.toMatch(/payment bill|failed/i);
    });

    if (place.refusal) {
      const [detail, shown] = place.refusal;
      it("keeps its words for the back end's refusal", async () => {
        render(makeCommandError(detail));
        await place.send();
        await toast(place.within?.(shown) ?? shown);
      });
    }
  });
});
