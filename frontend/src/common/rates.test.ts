import { describe, expect, it } from 'vitest';
import { interestRateToSend, percentToInterestRate } from './rates';

// What the back end stores for a sent rate: 1 or more is a percentage.
const stored = (sent: number) => (sent >= 1 ? Math.round((sent / 100) * 1e8) / 1e8 : sent);

describe('interest rates sent to the back end', () => {
  it.each([
    [0.5, 0.005],
    [1, 0.01],
    [5, 0.05],
    [24.99, 0.2499],
    [99.99, 0.9999],
    [99.999999999, 1],
    [100, 1],
    [150, 1.5],
    [1000, 10],
    [-50, -0.5],
    [0, 0],
  ])('a field of %d %% is stored as %d', (percent, fraction) => {
    expect(stored(percentToInterestRate(percent) as number)).toBeCloseTo(fraction, 10);
  });

  it('sends nothing for an empty field', () => {
    expect(percentToInterestRate(null)).toBeNull();
  });

  it.each([0.2499, 0.05, 1, 1.5, 10, -0.5])('sends a stored %d back as the same fraction', (fraction) => {
    expect(stored(interestRateToSend(fraction))).toBeCloseTo(fraction, 10);
  });
});
