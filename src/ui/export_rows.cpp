// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export_rows.h"

#include <algorithm>

namespace fin::ui {

void writeCell(CsvWriter& out, const ExportColumn& column, const Record& record, int64_t running) {
  const ValueSource& value = column.value;
  if (value.field) {
    const FieldDef& field = record.def().field(*value.field);
    if (field.isText()) return out.textCp1252(record.rawText(*value.field));
    if (field.type == FieldType::Date) return out.date(record.date(*value.field));
  }
  const int64_t units = value.running ? running : numberOf(record, value);
  if (units == 0 && column.picture.blankWhenZero()) return out.empty();
  out.number(units, value.places);
}

// --- ViewRows ---

ViewRows::ViewRows(View& view, std::vector<ExportColumn> columns) : view_(view), columns_(std::move(columns)) {
  auto read = [this](uint16_t field) {
    if (std::find(reads_.begin(), reads_.end(), field) == reads_.end()) reads_.push_back(field);
  };
  for (const ExportColumn& c : columns_) {
    if (c.value.field) read(*c.value.field);
    for (auto [field, sign] : c.value.computed.fields) read(field);
    for (uint16_t field : c.value.computed.reads) read(field);
  }
}

std::vector<std::string> ViewRows::titles() const {
  std::vector<std::string> out;
  for (const ExportColumn& c : columns_) out.push_back(c.title);
  return out;
}

Status ViewRows::start(int64_t& rows) {
  next_ = 0;
  rows = view_.count();
  return Status::ok();
}

Status ViewRows::write(CsvWriter& out, int max, bool& done) {
  done = true;
  if (next_ >= view_.count()) return Status::ok();
  int visited = 0;
  FIN_RETURN_IF_ERROR(view_.visit(
      next_, max,
      [&](const Record& record, int64_t, int64_t running) {
        for (const ExportColumn& c : columns_) writeCell(out, c, record, running);
        out.endRow();
        ++visited;
      },
      reads_));
  // A batch comes back short only at the view's end (records removed since it was counted).
  next_ += max;
  done = visited < max || next_ >= view_.count();
  return Status::ok();
}

// --- TableRows ---

std::vector<ExportColumn> TableRows::columnsOf(const TableDef& def) {
  std::vector<ExportColumn> columns;
  for (uint16_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.field(i);
    // Only the choice of a blank cell is read of the picture: a field's zero is written as 0.
    columns.push_back({std::string(f.name), ValueSource{i, {}, f.places}, Picture::text(f.size)});
  }
  return columns;
}

TableRows::TableRows(FileAccess& file)
    : file_(file),
      key_(file.def().key(0)),
      view_(file, KeyId{file.def().id, 0}),
      columns_(columnsOf(file.def())),
      keyed_(view_, columns_),
      scratch_(file.def()) {}

std::vector<std::string> TableRows::titles() const { return keyed_.titles(); }

Status TableRows::start(int64_t& rows) {
  FIN_RETURN_IF_ERROR(view_.reload());
  int64_t keyed = 0;
  FIN_RETURN_IF_ERROR(keyed_.start(keyed));
  int64_t all = keyed;
  if (key_.skipsEmpty()) FIN_RETURN_IF_ERROR(file_.reader().countAll(all));
  rows = std::max(keyed, all);
  return Status::ok();
}

bool TableRows::keyLeavesOut(const Record& record) const {
  return key_.skipsEmpty() && std::all_of(key_.components.begin(), key_.components.end(),
                                          [&](const KeyComponent& c) { return record.isEmpty(c.field); });
}

Status TableRows::write(CsvWriter& out, int max, bool& done) {
  done = false;
  if (!keyedDone_) {
    FIN_RETURN_IF_ERROR(keyed_.write(out, max, keyedDone_));
    done = keyedDone_ && !key_.skipsEmpty();  // then the records it left out follow
    return Status::ok();
  }
  return writeLeftOut(out, max, done);
}

// The records the key leaves out, in file order, going on after the last one
// read. A slice reads at most ten batches of records to find them, so that
// it stays short when they are few among many.
Status TableRows::writeLeftOut(CsvWriter& out, int max, bool& done) {
  const int64_t limit = 10 * int64_t{max};
  int written = 0;
  int64_t read = 0;
  bool stopped = false;
  FIN_RETURN_IF_ERROR(file_.reader().scanInFileOrder(
      std::nullopt, afterRecno_, {}, scratch_, [&](const Record& row, int64_t recno) {
        if (recno <= afterRecno_) return true;  // met again: the read started over after a repair
        afterRecno_ = recno;
        if (keyLeavesOut(row)) {
          for (const ExportColumn& c : columns_) writeCell(out, c, row);
          out.endRow();
          ++written;
        }
        stopped = written >= max || ++read >= limit;
        return !stopped;
      }));
  done = !stopped;
  return Status::ok();
}

}  // namespace fin::ui
