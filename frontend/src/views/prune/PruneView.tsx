// Prune: pays credit cards off as a cascade. The page shows the cards that can
// take part, their pace and the recommended attack order as the back end
// answers them, lets the user arrange an order and a budget, and previews,
// applies or clears the back end's plan.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toFrontendError } from '../../api/errors';
import { useChange } from '../../common/change';

import type {
  AccountRecord,
  BillRecord,
  Body,
  ScheduleEntry,
  StrategyCardsAnswer,
  StrategyPlanAnswer,
  StrategyPlanCard,
} from '../../api/records';
import { readField, type FieldProblem } from '../../common/fieldChecks';
import { currentMonth, formatMoney, formatMonthLong } from '../../common/format';
import { useTypedSaved } from '../../common/unsaved';
import { useLatestAnswer } from '../../common/useLatestAnswer';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import {
  Badge,
  Button,
  ConfirmDialog,
  EmptyState,
  Field,
  FormError,
  HelpBlock,
  NumberInput,
  Spinner,
  ViewHeader,
} from '../../common/widgets';
import { SortableList } from '../../common/widgets/SortableList';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import {
  appliedChanges,
  asChanges,
  aprText,
  cardsOf,
  debtFreeText,
  nothingToPlanText,
  paymentText,
  recommendationOf,
  replacedCountOf,
  replaceQuestion,
  replacesNote,
  sameOrder,
  startingPoint,
  storedPlanOf,
  strategyBody,
  budgetHint,
  type AppliedChange,
  type PruneCard,
  type Recommendation,
  type StoredPlan,
} from './rules';
import './prune.css';

const BUDGET_LABEL = 'Monthly debt budget';

interface StrategyPlan {
  attack_order: StrategyPlanCard[];
  monthly_budget: number | null;
  total_interest: number | null;
  debt_free_month: string | null;
  schedule_entries: {
    bill_id?: number | null;
    effective_month: string;
    amount: number | null;
    label?: string | null;
  }[];
  // Of the user's own scheduled card payments, how many applying replaces.
  replaces_scheduled_payments: number | null;
  months_below_budget: { month: string; paid: number | null }[];
}

interface AppliedNote {
  debtFree: string | null;
  // The cards the plan names, in its order.
  planned: number[] | null;
  // The month the plan was applied: its payment changes start there.
  appliedMonth: string | null;
  // The changes the apply answered, named until the schedule is read again.
  answered: AppliedChange[] | null;
}

const asPlan = (a: StrategyPlanAnswer | null): StrategyPlan => ({
  attack_order: Array.isArray(a?.attack_order) ? a.attack_order : [],
  monthly_budget: a?.monthly_budget ?? null,
  total_interest: a?.total_interest ?? null,
  debt_free_month: a?.debt_free_month ?? null,
  schedule_entries: Array.isArray(a?.schedule_entries) ? a.schedule_entries : [],
  replaces_scheduled_payments:
    typeof a?.replaces_scheduled_payments === 'number' ? a.replaces_scheduled_payments : null,
  months_below_budget: Array.isArray(a?.months_below_budget) ? a.months_below_budget : [],
});

// The note under the tiles: what the plan in force changed, and when the
// cards are clear. Without the schedule read it says nothing of the changes
// rather than that none were needed.
function AppliedNoteView({
  changes,
  start,
  cardOf,
  debtFree,
}: {
  changes: AppliedChange[] | null;
  start: string;
  cardOf: (billId: number | null) => string | null;
  debtFree: string;
}) {
  const first = changes && changes.length > 0 ? changes[0].month : null;
  return (
    <div className="prune-note">
      <p>
        <strong>Strategy active.</strong>{' '}
        {changes === null
          ? null
          : first
            ? `Payment changes ${first < start ? 'took' : 'take'} effect starting ${formatMonthLong(first)}. Navigate to that month in Cash Flow to see the cascade.`
            : 'No future payment changes were needed — all cards are being attacked at full budget.'}
        {debtFree}
      </p>
      {changes && changes.length > 0 ? (
        <details className="prune-schedule">
          <summary>{`Applied payment changes (${changes.length})`}</summary>
          <ul>
            {changes.map((c, i) => (
              <li key={i}>
                <span>{`Starting ${formatMonthLong(c.month)}`}</span>
                {cardOf(c.billId) ? <span>{cardOf(c.billId)}</span> : null}
                <span className="amount">{formatMoney(c.amount)}</span>
                {c.label ? <span className="muted">{c.label}</span> : null}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
    </div>
  );
}

function cardNameOf(bills: readonly BillRecord[], accounts: readonly AccountRecord[]) {
  return (billId: number | null): string | null => {
    const bill = bills.find((b) => b.id === billId);
    return accounts.find((a) => a.id === bill?.pay_to_account_id)?.name ?? null;
  };
}

const planTerms = (balance: number | null, payment: number | null) =>
  payment === null ? formatMoney(balance) : `${formatMoney(balance)} · ${formatMoney(payment)}/mo min`;

// The payoff month and the months to it, both the plan's.
function paceText(month: string, inMonths: number | null | undefined): string {
  return typeof inMonths === 'number' ? `${formatMonthLong(month)} (${inMonths} mo)` : formatMonthLong(month);
}

// The payment and the pace are the forecast's, as the back end answers them,
// so the tile names the month the Dashboard does.
function CardTile({ card, thisMonth }: { card: PruneCard; thisMonth: string }) {
  return (
    <li className="card prune-tile">
      <div className="prune-tile-name">{card.name}</div>
      <div className="prune-tile-balance amount">{formatMoney(card.balance)}</div>
      <div className="prune-tile-terms">{`${aprText(card.rate)} · ${paymentText(card, thisMonth)}`}</div>
      <div className="prune-tile-pace">
        At current pace:{' '}
        <strong className={card.payoffMonth === null ? 'negative' : undefined}>
          {card.payoffMonth === null
            ? 'never'
            : `${formatMonthLong(card.payoffMonth)} (${card.payoffIn ?? 0} mo)`}
        </strong>
      </div>
      {card.inPlan ? null : (
        <div className="prune-tile-note">
          Not in a payoff plan: it has no payment bill of its own for the plan to change.
        </div>
      )}
    </li>
  );
}

function StrategyOrderItem({
  card,
  place,
  thisMonth,
}: {
  card: PruneCard;
  place: number;
  thisMonth: string;
}) {
  return (
    <div className="prune-order-item">
      <span className="prune-place">{place}</span>
      <span className="prune-order-name">{card.name}</span>
      <span className="prune-order-terms muted">{`${formatMoney(card.balance)} · ${paymentText(card, thisMonth)}`}</span>
    </div>
  );
}

function RecommendedOrder({ rec, onReset }: { rec: Recommendation; onReset: (() => void) | null }) {
  return (
    <section className="card prune-section" aria-labelledby="prune-recommended">
      <h2 className="section-title" id="prune-recommended">
        Recommended attack order
      </h2>
      {rec.cards.length === 1 ? (
        <p className="muted">
          With one card in the plan there is no order to choose: the whole budget goes to it until it is paid
          off.
        </p>
      ) : rec.searched ? (
        <p className="muted">
          Based on your balances, APRs and minimum payments, this order gets you debt-free the fastest of
          every order: each card's payment rolls on to the next card once it is paid off.
        </p>
      ) : (
        <p className="muted">
          With this many cards Merivane does not try every order: the cards are shown smallest balance first.
        </p>
      )}
      <ol className="prune-recommended">
        {rec.cards.map((c, i) => (
          <li key={c.id}>
            <span className="prune-order-name">{c.name}</span>
            <span className="prune-reason">{rec.reasons[i]}</span>
            <span className="muted">{`${formatMoney(c.balance)} · ${(c.rate * 100).toFixed(1)}% APR`}</span>
          </li>
        ))}
      </ol>
      {onReset ? (
        <Button variant="secondary" size="sm" onClick={onReset}>
          ↺ Reset to recommended order
        </Button>
      ) : null}
    </section>
  );
}

// Each card's least payment is the plan's: its minimum and its other bills,
// as the forecast pays them, which the budget is made of.
function PlanShown({ plan }: { plan: StrategyPlan }) {
  return (
    <section className="card prune-section" aria-labelledby="prune-plan">
      <div className="section-header">
        <h2 className="section-title" id="prune-plan">
          Payoff timeline
        </h2>
        {plan.debt_free_month ? (
          <Badge variant="success">{`Debt-free ${formatMonthLong(plan.debt_free_month)}`}</Badge>
        ) : null}
      </div>
      <ol className="prune-timeline">
        {plan.attack_order.map((c, i) => (
          <li key={`${c.acct_id}-${i}`}>
            <span className="prune-place">{i + 1}</span>
            <span className="prune-order-name">{c.name}</span>
            <span className="muted">{planTerms(c.balance, c.min_payment)}</span>
            {c.payoff_month ? (
              <span className="prune-payoff">{paceText(c.payoff_month, c.payoff_in_months)}</span>
            ) : (
              <span className="prune-payoff negative">not paid off</span>
            )}
          </li>
        ))}
      </ol>
      <dl className="prune-summary">
        <div>
          <dt>Monthly budget</dt>
          <dd className="amount">{`up to ${formatMoney(plan.monthly_budget)}`}</dd>
        </div>
        <div>
          <dt>Total interest</dt>
          <dd className="amount">{formatMoney(plan.total_interest)}</dd>
        </div>
        {plan.debt_free_month ? (
          <div>
            <dt>Debt-free</dt>
            <dd>{formatMonthLong(plan.debt_free_month)}</dd>
          </div>
        ) : null}
      </dl>
      {plan.months_below_budget.length > 0 ? (
        <details className="prune-schedule">
          <summary>{`Months that pay less than the budget (${plan.months_below_budget.length})`}</summary>
          <p className="muted">
            A card's minimum shrinks with its balance while the attack payment stays the same, a card's last
            payment is only what it owes, the money it frees moves on the month after, and a bill into a card
            that pays only in some months is set aside at its most every month.
          </p>
          <ul>
            {plan.months_below_budget.map((m) => (
              <li key={m.month}>
                <span>{formatMonthLong(m.month)}</span>
                <span className="amount">{formatMoney(m.paid)}</span>
              </li>
            ))}
          </ul>
        </details>
      ) : null}
      {plan.schedule_entries.length > 0 ? (
        <details className="prune-schedule">
          <summary>{`Payment schedule changes (${plan.schedule_entries.length})`}</summary>
          <ul>
            {plan.schedule_entries.map((e, i) => (
              <li key={i}>
                <span>{`Starting ${formatMonthLong(e.effective_month)}`}</span>
                <span className="amount">{formatMoney(e.amount)}</span>
                {e.label ? <span className="muted">{e.label}</span> : null}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
    </section>
  );
}

export function PruneView() {
  const client = useApi();
  const { state, refreshWorld, readLists, notify } = useApp();
  const change = useChange();
  // The budget applied is the plan's: leaving the view then drops nothing.
  const typedSaved = useTypedSaved();
  const start = useRef(currentMonth()).current;
  // The bills' schedule rows: null until read (or when the read failed).
  const [schedules, setSchedules] = useState<ScheduleEntry[] | null>(null);
  // The cards, their payments and pace, and the recommended order: the back
  // end's, read with the view and again after an apply or a clear.
  const [cardsAnswer, setCardsAnswer] = useState<StrategyCardsAnswer | null>(null);
  const cards = useMemo(() => cardsOf(cardsAnswer), [cardsAnswer]);
  // The cards a plan can take: the order, the budget and the recommendation
  // are theirs.
  const planCards = useMemo(() => cards.filter((c) => c.inPlan), [cards]);
  const rec = useMemo<Recommendation | null>(
    () => (cardsAnswer ? recommendationOf(cardsAnswer) : null),
    [cardsAnswer],
  );
  const minimums = typeof cardsAnswer?.budget === 'number' ? cardsAnswer.budget : 0;
  // The plan in force: undefined while it is asked for.
  const [stored, setStored] = useState<StoredPlan | null | undefined>(undefined);

  const [order, setOrder] = useState<number[] | null>(null);
  // Whether the list stands in the recommended order because the page put it
  // there (it started there, or the user asked for it again): it then follows
  // the recommendation for the budget previewed. A drag, or a plan in force
  // the page opened on, leaves it where the user put it.
  const following = useRef(false);
  // The budget the recommendation shown is for: the last one previewed (none
  // for the cards' minimums), asked again after an apply or a clear.
  const recBudget = useRef<number | null>(null);
  // Counts the presses of Preview and every change of the order or budget:
  // an answer asked for before the latest of them is not used.
  const version = useRef(0);
  const [budgetText, setBudgetText] = useState('');
  const [budgetProblem, setBudgetProblem] = useState<FieldProblem | null>(null);
  const [plan, setPlan] = useState<StrategyPlan | null>(null);
  // The preview the last press asked for: each press asks again, and a
  // change of the order or the budget drops it (and its answer, if late).
  const [asked, setAsked] = useState<{ body: Body; press: number } | null>(null);
  const [applying, setApplying] = useState(false);
  const [active, setActive] = useState(false);
  const [note, setNote] = useState<AppliedNote | null>(null);
  // An apply the back end held back because it replaces the user's own
  // scheduled payments: the body to send again once confirmed.
  const [confirming, setConfirming] = useState<{ body: Body; count: number | null } | null>(null);
  // Clearing cannot be undone: it asks first.
  const [clearing, setClearing] = useState(false);

  // Read again after a change: a failed read keeps the rows held, and says so.
  const readSchedules = useCallback(
    () =>
      readAgain(async () => {
        const rows = await client.getAllBillSchedules();
        setSchedules(Array.isArray(rows) ? rows : null);
      }, notify),
    [client, notify],
  );

  // The plan in force and the schedule rows it wrote; the cards come from the
  // store's lists, read again with them.
  const firstRead = useCallback(async () => {
    const [config, rows] = await Promise.all([
      client.getStrategyConfig(),
      client.getAllBillSchedules(),
      readLists(['accounts', 'bills']),
    ]);
    const plan = storedPlanOf(config);
    // The order recommended is the one for the budget the page starts at: a
    // plan in force's own, else the minimums.
    recBudget.current = plan?.budget ?? null;
    const answer = await client.getStrategyCards(recBudget.current);
    setSchedules(Array.isArray(rows) ? rows : null);
    setCardsAnswer(answer);
    setStored(plan);
    if (plan === null) return;
    setActive(true);
    setNote({
      debtFree: plan.debtFree,
      planned: plan.order,
      appliedMonth: plan.appliedMonth,
      answered: null,
    });
  }, [client, readLists]);
  const load = useViewLoad(firstRead);

  // Once per opening, when the cards and the plan in force are first known:
  // the plan's budget and order, else the budget a plan takes with none typed
  // and the recommended order. Re-applying then keeps the plan unless the
  // user changes it.
  useEffect(() => {
    if (order !== null || planCards.length === 0 || stored === undefined || rec === null) return;
    const from = startingPoint(
      planCards,
      stored,
      rec.cards.map((c) => c.id),
      minimums,
    );
    // A budget typed before the cards were known stays as typed.
    setBudgetText((typed) => (typed.trim() === '' ? String(from.budget) : typed));
    following.current = stored === null;
    setOrder(from.order);
  }, [planCards, order, stored, rec, minimums]);

  // Read again after an apply or a clear: the forecast's payments and pace
  // follow the plan.
  const readCards = useCallback(
    () =>
      readAgain(async () => {
        setCardsAnswer(await client.getStrategyCards(recBudget.current));
      }, notify),
    [client, notify],
  );

  const byId = useMemo(() => new Map(planCards.map((c) => [c.id, c])), [planCards]);
  const orderCards = (order ?? []).map((id) => byId.get(id)).filter((c): c is PruneCard => c !== undefined);
  const orderIds = orderCards.map((c) => c.id);
  const recIds = rec?.cards.map((c) => c.id) ?? [];
  // What a blank budget stands for: the preview's own figure once one of it is
  // shown, else the cards' minimums as the back end answers them.
  const blankBudget = (plan !== null && budgetText.trim() === '' ? plan.monthly_budget : null) ?? minimums;

  const reorder = (ids: number[], recommended = false) => {
    version.current += 1;
    following.current = recommended;
    setOrder(ids);
    setPlan(null);
    setAsked(null);
  };

  // A timeline is of the budget text it was previewed with: another text
  // (read or refused) hides it, and Apply waits for a preview of that text.
  const typeBudget = (text: string) => {
    if (text === budgetText) return;
    version.current += 1;
    setBudgetText(text);
    setPlan(null);
    setAsked(null);
  };

  // A refusal says its own cause (a card that cannot be in a payoff plan,
  // an amount too large), a back end that did not answer says so.
  const failed = (e: unknown) => {
    const err = toFrontendError(e);
    if (err.code === 'budget_below_minimum') {
      // The budget is what is wrong: the refusal stands under it (with the
      // focus there), and the plan of another budget is no longer shown.
      setBudgetProblem({ field: BUDGET_LABEL, message: err.message });
      setPlan(null);
    } else {
      notify(err.message, 'error');
    }
  };

  // The budget is optional (empty: the cards' minimums, which its hint
  // says); a minus sign is refused under it before anything is sent. Answers
  // the body to send, or null when refused.
  const readBody = (): Body | null => {
    const { value, problem } = readField(BUDGET_LABEL, budgetText, {
      min: 0,
      outside: 'Type the budget without a minus sign.',
    });
    setBudgetProblem(problem);
    return problem ? null : strategyBody(orderIds, value);
  };

  const previewAnswer = useLatestAnswer<StrategyPlanAnswer>(
    asked ? JSON.stringify(asked) : null,
    () => client.previewStrategy(asked?.body ?? {}),
    'your payoff timeline',
    0,
  );
  const previewing = previewAnswer.state === 'waiting';
  const previewFailure =
    previewAnswer.state === 'failed' &&
    toFrontendError(previewAnswer.rejection).code !== 'budget_below_minimum'
      ? previewAnswer.message
      : null;
  useEffect(() => {
    if (previewAnswer.state === 'answered') setPlan(asPlan(previewAnswer.value));
    else if (previewAnswer.state === 'failed') {
      setPlan(null);
      if (previewFailure === null) failed(previewAnswer.rejection);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [previewAnswer]);

  // The recommendation is asked again for the budget previewed, beside the
  // preview, so the order and reasons shown are the ones for it. While the
  // list follows the recommendation and the one for this budget is another
  // order, the list takes that order and it is previewed in its place. A
  // failed ask leaves the recommendation shown as it was.
  const preview = () => {
    const body = readBody();
    if (body === null) return;
    const press = ++version.current;
    const budget = typeof body.monthly_budget === 'number' ? body.monthly_budget : null;
    const send = (ids: readonly number[]) =>
      setAsked((last) => ({ body: { ...body, attack_order: [...ids] }, press: (last?.press ?? 0) + 1 }));
    send(orderIds);
    const sent = orderIds;
    void (async () => {
      let answer: StrategyCardsAnswer;
      try {
        answer = await client.getStrategyCards(budget);
      } catch {
        return;
      }
      if (press !== version.current) return;
      recBudget.current = budget;
      setCardsAnswer(answer);
      const ids = recommendationOf(answer)
        .cards.filter((c) => byId.has(c.id))
        .map((c) => c.id);
      if (!following.current || ids.length !== sent.length || sameOrder(ids, sent)) return;
      setOrder(ids);
      setPlan(null);
      send(ids);
    })();
  };

  // Apply stays enabled while it works (a second press is ignored): a button
  // that switched itself off would drop the focus, and the question it may
  // ask would then hand the focus back to the budget, not to Apply.
  const applyingNow = useRef(false);
  const apply = async (confirmed?: Body) => {
    if (applyingNow.current) return;
    const body = confirmed ?? readBody();
    if (body === null) return;
    applyingNow.current = true;
    setApplying(true);
    const answer = await change(() => client.applyStrategy(body), {
      say: (_, e) => {
        if (!confirmed && e.code === 'confirm_required') {
          const count = replacedCountOf(e.refusal, plan?.replaces_scheduled_payments ?? null);
          setConfirming({ body: { ...body, confirm_replace_schedule: true }, count });
        } else failed(e);
      },
    });
    try {
      if (!answer.ok) return;
      const applied = asPlan(answer.value);
      // What it replaced is replaced now: the warning is the preview's alone.
      setPlan({ ...applied, replaces_scheduled_payments: 0 });
      typedSaved();
      setActive(true);
      setNote({
        debtFree: applied.debt_free_month,
        planned: Array.isArray(body.attack_order) ? (body.attack_order as number[]) : null,
        appliedMonth: start,
        answered: asChanges(applied.schedule_entries),
      });
      setSchedules(null);
      void readSchedules();
      void readCards();
      await refreshWorld();
      notify('Strategy applied — charts updated');
    } catch (e) {
      failed(e);
    } finally {
      applyingNow.current = false;
      setApplying(false);
    }
  };

  const clear = async () => {
    if (!(await change(() => client.clearStrategy())).ok) return;
    setPlan(null);
    setActive(false);
    setNote(null);
    void readSchedules();
    void readCards();
    await refreshWorld();
    notify('Strategy cleared');
  };

  const clearButton = active ? (
    <Button variant="danger" opens="prune-clear" onClick={() => setClearing(true)}>
      Clear strategy
    </Button>
  ) : undefined;

  if (load.status.kind !== 'loaded') {
    return (
      <div className="prune-view">
        <ViewHeader title="Prune" />
        <ViewLoadGate load={load}>{null}</ViewLoadGate>
      </div>
    );
  }

  if (cards.length === 0) {
    return (
      <div className="prune-view">
        <ViewHeader title="Prune" action={clearButton} />
        <EmptyState {...nothingToPlanText(cardsAnswer)} />
      </div>
    );
  }

  return (
    <div className="prune-view">
      <ViewHeader title="Prune" action={clearButton} />
      <HelpBlock viewKey="prune">
        <p>
          Prune pays your credit cards off as a cascade. Every month each card gets its usual payment, and
          whatever your monthly debt budget leaves over goes to the first card of your attack order. When that
          card is paid off, its payment rolls on to the next one.
        </p>
        <p>
          Set the total you can put toward all your cards each month, their usual payments included, as the
          monthly budget, and drag the cards into any order: the recommended order is where you start. "Apply
          strategy" writes the cascade into your forecast as new card payments.
        </p>
      </HelpBlock>
      {active ? (
        <p className="prune-banner" role="status">
          A payoff strategy is active — the projection reflects the cascade payments below. Change the order
          or budget and re-apply to update it.
        </p>
      ) : null}

      <section aria-labelledby="prune-debt">
        <h2 className="section-title" id="prune-debt">
          Your credit card debt
        </h2>
        <ul className="prune-tiles">
          {cards.map((c) => (
            <CardTile key={c.id} card={c} thisMonth={start} />
          ))}
        </ul>
      </section>

      {note ? (
        <AppliedNoteView
          changes={schedules ? appliedChanges(schedules, note.appliedMonth) : note.answered}
          start={start}
          cardOf={cardNameOf(state.bills, state.accounts)}
          debtFree={debtFreeText(
            cards,
            typeof cardsAnswer?.debt_free_month === 'string' ? cardsAnswer.debt_free_month : null,
            note.planned,
            note.debtFree,
          )}
        />
      ) : null}

      {planCards.length === 0 ? (
        <EmptyState {...nothingToPlanText(cardsAnswer)} />
      ) : (
        <>
          {rec ? (
            <RecommendedOrder
              rec={rec}
              onReset={
                sameOrder(orderIds, recIds)
                  ? null
                  : () =>
                      reorder(
                        recIds.filter((id) => byId.has(id)),
                        true,
                      )
              }
            />
          ) : (
            <p className="muted prune-working">
              <Spinner size="sm" /> Working out the fastest order…
            </p>
          )}

          <section className="card prune-section" aria-labelledby="prune-configure">
            <h2 className="section-title" id="prune-configure">
              Configure your attack
            </h2>
            <form
              noValidate
              onSubmit={(e) => {
                e.preventDefault();
                preview();
              }}
            >
              <Field label={BUDGET_LABEL} name="monthly_budget" hint={budgetHint(budgetText, blankBudget)}>
                <NumberInput value={budgetText} onChange={typeBudget} className="prune-budget" />
              </Field>
              <FormError error={budgetProblem} />
            </form>
            <p className="muted">
              {orderCards.length === 1
                ? 'The plan has one card: it receives all freed money until it is paid off.'
                : "Drag to reorder which card gets attacked first. The first card receives all freed money until it's paid off, then it cascades to the next."}
            </p>
            <SortableList
              className="prune-order"
              items={orderCards}
              idOf={(c) => String(c.id)}
              nameOf={(c) => c.name}
              onReorder={(moved) => reorder(moved.map((c) => c.id))}
              render={(c) => (
                <StrategyOrderItem card={c} place={orderIds.indexOf(c.id) + 1} thisMonth={start} />
              )}
            />
            <div className="prune-actions">
              <Button variant="secondary" onClick={preview} disabled={previewing || order === null}>
                {previewing ? <Spinner size="sm" /> : null}
                Preview
              </Button>
              <Button
                onClick={() => void apply()}
                disabled={plan === null}
                opens={plan?.replaces_scheduled_payments ? 'prune-replace' : undefined}
              >
                {applying ? 'Applying…' : active ? 'Re-apply strategy' : 'Apply strategy'}
              </Button>
            </div>
            {previewFailure ? <p className="error-line">{previewFailure}</p> : null}
            {plan === null && !previewing && !previewFailure ? (
              <p className="muted">Click Preview first to see your payoff timeline.</p>
            ) : null}
            {plan && replacesNote(plan.replaces_scheduled_payments) ? (
              <p className="prune-replaces" role="note">
                {replacesNote(plan.replaces_scheduled_payments)}
              </p>
            ) : null}
          </section>

          {plan ? <PlanShown plan={plan} /> : null}
        </>
      )}
      {confirming ? (
        <ConfirmDialog
          dialog="prune-replace"
          message={replaceQuestion(confirming.count).title}
          onCancel={() => setConfirming(null)}
          onConfirm={() => {
            const body = confirming.body;
            setConfirming(null);
            void apply(body);
          }}
        >
          <p>{replaceQuestion(confirming.count).detail}</p>
        </ConfirmDialog>
      ) : null}
      {clearing ? (
        <ConfirmDialog
          dialog="prune-clear"
          message="Clear the payoff strategy?"
          onCancel={() => setClearing(false)}
          onConfirm={() => {
            setClearing(false);
            void clear();
          }}
        >
          <p>
            This removes the applied payoff plan and the card payments it set. The card payments it replaced
            do not come back.
          </p>
        </ConfirmDialog>
      ) : null}
    </div>
  );
}
