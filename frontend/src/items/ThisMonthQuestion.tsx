import { useId } from 'react';
import { Field, RadioChoice } from '../common/widgets/Field';
import type { ItemKind } from './rules';

interface Answer {
  value: number;
  label: string;
}

export function thisMonthQuestion(
  kind: ItemKind,
  frequency: string,
): { question: string; answers: Answer[] } {
  if (kind === 'bill') {
    return {
      question: "Has this month's payment already come out of your account?",
      answers: [
        { value: 1, label: 'Yes, it is already paid' },
        { value: 0, label: 'Not yet' },
      ],
    };
  }
  if (frequency === 'twice_a_month') {
    return {
      question: "Have this month's paychecks already arrived in your account?",
      answers: [
        { value: 0, label: 'Not yet' },
        { value: 1, label: 'Yes, the first one has arrived' },
        { value: 2, label: 'Yes, both have arrived' },
      ],
    };
  }
  return {
    question: "Has this month's paycheck already arrived in your account?",
    answers: [
      { value: 1, label: 'Yes, it is already in my account' },
      { value: 0, label: 'Not yet' },
    ],
  };
}

export function ThisMonthQuestion({
  kind,
  frequency,
  answer,
  onAnswer,
  missingText,
  refused,
}: {
  kind: ItemKind;
  frequency: string;
  answer: number | null;
  onAnswer: (answer: number) => void;
  missingText?: string | null;
  // A save was tried without an answer: the question says so under itself.
  refused?: boolean;
}) {
  const name = useId();
  const { question, answers } = thisMonthQuestion(kind, frequency);
  return (
    <Field
      label={question}
      group
      required
      missing={!!missingText}
      error={refused && missingText ? missingText : undefined}
    >
      {answers.map((a) => (
        <RadioChoice
          key={a.value}
          name={name}
          checked={answer === a.value}
          onChange={() => onAnswer(a.value)}
          title={a.label}
        />
      ))}
    </Field>
  );
}
