// The preview under the transfer form: the proposed transfer or change is
// written inside a transaction that is always rolled back, the live plan is
// projected with it in place, and a few figures are read off the projection
// (whether the From account dips below $0 soon, what the first month moves,
// where a fixed amount first falls short, what a monthly rule moves).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "db-writer/write_error.h"
#include "db-writer/writers/transfers.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace transfers {

struct PreviewCreate {
  TransferInput input;
};
// Every field `update_transfer` stores: the form and a corrected
// moved-so-far figure (none leaves the stored one).
struct PreviewUpdate {
  std::int64_t id = 0;
  TransferInput input;
  std::optional<double> moved_so_far;
};
struct PreviewChange {
  TransferChangeInput change;
};
using TransferPreviewRequest = std::variant<PreviewCreate, PreviewUpdate, PreviewChange>;

// The preview answer for the plan as it would be with the request written;
// the file is left exactly as it was, whatever happens. `current_month` is the
// first day of the current month.
db::WriteResult<nlohmann::json> preview_transfer(sqlite::Connection& conn, const TransferPreviewRequest& request,
                                                 engine::Date current_month);

// Writes the request on the connection (inside the preview's transaction)
// with the writer its save runs (`create_transfer`, `apply_transfer_update`,
// `set_transfer_change`) and answers the id of the transfer previewed.
db::WriteResult<std::int64_t> write_previewed_change(sqlite::Connection& conn, const TransferPreviewRequest& request,
                                                     std::string_view current_month);

// The first day of the month of the field `field`; "bad {field}: {}" when it
// is none.
db::WriteResult<engine::Date> month_field_date(std::string_view text, std::string_view field);

}  // namespace transfers
