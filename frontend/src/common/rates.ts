// How an interest rate (an account's, a loan's) is sent. The back end reads a
// rate of 1 or more as a percentage (5 is 5 % a year, 24.99 is 24.99 %) and one
// below 1 as a fraction kept as it is (0.2499). A rate is therefore sent as its
// fraction while that is below 1, and as its percentage from 100 % up: 150 %
// goes as 150, never as 1.5, which would read as 1.5 %. A yearly raise is a
// fraction whatever its size and is not sent this way.

// The stored fraction as the value that reads back as the same fraction.
export function interestRateToSend(fraction: number): number {
  return fraction >= 1 ? Number((fraction * 100).toFixed(8)) : fraction;
}

// A typed percent as the value to send, or null for none. The division is
// rounded, so 24.99 % goes as 0.2499, not 0.24989999999999998.
export function percentToInterestRate(percent: number | null): number | null {
  if (percent === null) return null;
  const fraction = Number((percent / 100).toFixed(10));
  return fraction >= 1 ? percent : fraction;
}
