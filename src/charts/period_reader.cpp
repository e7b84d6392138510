#include "charts/period_reader.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "data/tables.h"

namespace fin::charts {

Status readPeriod(FileAccess& operations, Date first, Date last, std::span<const uint16_t> fields,
                  const std::function<void(const Record& operation)>& visit) {
  std::vector<uint16_t> columns{ope::FECHA.index};
  for (uint16_t f : fields)
    if (std::find(columns.begin(), columns.end(), f) == columns.end()) columns.push_back(f);
  Record start(operations.def());
  start.setDate(ope::FECHA, first);
  Record row(operations.def());
  // A read started again after damaged keys were rebuilt delivers its first
  // rows once more: each is passed on only once, in (date, RECNO) order.
  std::optional<std::pair<uint32_t, int64_t>> lastSeen;
  return operations.reader().scanFromValues(
      ope::KEYFECHA, Direction::Forward, start, row,
      [&](const Record& op, int64_t recno) {
        const auto date = static_cast<uint32_t>(op.integer(ope::FECHA));  // stored forms compare as dates
        if (date > last.stored()) return false;
        const std::pair at{date, recno};
        if (lastSeen && at <= *lastSeen) return true;
        lastSeen = at;
        visit(op);
        return true;
      },
      columns);
}

}  // namespace fin::charts
