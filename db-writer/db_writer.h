// The plan file for writing: its schema and upgrades, the write-open, the
// start-up database step, and the helpers the plan writers share.
//
//   write_error.h   WriteError / WriteResult, the error of every write
//   helpers.h       month texts of requests, the injectable "today",
//                   statement helpers, commit/rollback, card payment bills
//   write_open.h    open_connection, open_rw (safety copy + upgrade),
//                   ensure_schema, table_has_column
//   migrate.h       migrate::run, the upgrade transaction, rebuild_table and
//                   the probes the upgrade steps share
//   schema_texts.h  the schema SQL (db-writer/schema/*.sql), compiled in
//   startup.h       the first-run build and the start-up step
//   writers/bill_schedule.h    bill amount changes: the shared primitives
//                   (ChangeSource, upsert/standing/one-month delete) and
//                   the user's schedule operations
//   writers/bills.h  bills: create, update, read back, delete, their
//                   schedule rules, spending entries and seasonal amounts
//   previews/bill_preview.h    what a new bill amount would do
//   previews/delete_preview.h  what a deletion would take out of the
//                   forecast, worked out on an in-memory copy
//   writers/schedule_checks.h  frequencies, pay anchors, raise months and the
//                   completion reset shared by the bill and income writers
//   previews/preview_frame.h   load_and_project and existing_change, the
//                   frame of every change preview
//   writers/income.h  income streams, their amount changes and the preview
//                   of a change
//   writers/accounts.h           the account record and the card balance rule
//   writers/close_account.h      account usage, deleting, closed accounts
//   writers/card_payment_bill.h  a card's payment bill and its statement reads
//   writers/strategy.h           the card-debt payoff plan
//   writers/        the plan writers, one per file: scenarios.h (scenarios
//                   and switches), one_time.h, settings.h, milestones.h,
//                   charts.h
//   writers/transfers.h        transfers, their changes, deletion and
//                   moved-so-far
//   previews/transfer_preview.h  the transfer form's preview
//   writers/sandboxes.h  sandbox sessions, their own streams and bills,
//                   cut-offs, bill stops and the copy of a session
#pragma once

#include "db-writer/completions.h"
#include "db-writer/helpers.h"
#include "db-writer/migrate.h"
#include "db-writer/previews/bill_preview.h"
#include "db-writer/previews/delete_preview.h"
#include "db-writer/previews/preview_frame.h"
#include "db-writer/previews/transfer_preview.h"
#include "db-writer/schema_texts.h"
#include "db-writer/startup.h"
#include "db-writer/write_error.h"
#include "db-writer/write_frame.h"
#include "db-writer/write_open.h"
#include "db-writer/writers/accounts.h"
#include "db-writer/writers/bill_schedule.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/card_payment_bill.h"
#include "db-writer/writers/charts.h"
#include "db-writer/writers/close_account.h"
#include "db-writer/writers/income.h"
#include "db-writer/writers/milestones.h"
#include "db-writer/writers/one_time.h"
#include "db-writer/writers/sandboxes.h"
#include "db-writer/writers/scenarios.h"
#include "db-writer/writers/schedule_checks.h"
#include "db-writer/writers/settings.h"
#include "db-writer/writers/strategy.h"
#include "db-writer/writers/transfers.h"
