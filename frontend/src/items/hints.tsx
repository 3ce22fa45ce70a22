// Hints shared by the forms that make the same kind of plan item.

// Under the deposit account of an income stream.
export const DEPOSIT_HINT = (
  <>
    The account where this money arrives.
    <br />
    For example, if the paycheck from your employer goes into two accounts, add one income stream for each:
    “Paycheck to Checking” $1,440 and “Paycheck to Savings” $200.
  </>
);
