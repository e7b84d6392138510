// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/store_cursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace fin {

StoreCursor::StoreCursor(StoreFile& store, const KeyDef& key, std::span<const uint16_t> fields)
    : store_(&store), key_(key), fields_(fields.begin(), fields.end()), lastRow_(store.def_) {
  // The key's own fields are always read: the cursor goes on from them after a reopen.
  if (!fields_.empty())
    for (const KeyComponent& c : key_.components)
      if (std::find(fields_.begin(), fields_.end(), c.field) == fields_.end()) fields_.push_back(c.field);
  store_->cursors_.push_back(this);
}

StoreCursor::~StoreCursor() {
  release();
  if (store_) std::erase(store_->cursors_, this);
}

void StoreCursor::startAt(const Record& values) {
  start_ = positionOf(key_, values, std::numeric_limits<int64_t>::min());
}

// The statement of the rows still to give: from the start (the key's first
// row, or the first at the start's values) or, once rows were given, after
// the last of them.
Status StoreCursor::prepare() {
  std::optional<Position> from = start_;
  bool includeFrom = true;
  if (lastRecno_ != 0) {
    from = positionOf(key_, lastRow_, lastRecno_);
    includeFrom = false;
  }
  Connection& db = store_->conn_;
  const std::string sql = store_->cursorSql(key_, from.has_value(), includeFrom, fields_);
  const int rc = sqlite3_prepare_v3(db.handle(), sql.c_str(), -1, 0, &statement_, nullptr);
  if (rc != SQLITE_OK) {
    release();
    return db.fail(rc);
  }
  if (from) RowCodec::bindKeyValues(statement_, key_, *from, 1, true);
  return Status::ok();
}

void StoreCursor::release() {
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
}

// Only the key's fields of the row given are kept, a few bytes each: the
// cursor's way back after a reopen.
void StoreCursor::remember(const Record& row, int64_t recno) {
  lastRecno_ = recno;
  for (const KeyComponent& c : key_.components) {
    if (row.def().field(c.field).isText())
      (void)lastRow_.setRawText(c.field, row.rawText(c.field));
    else
      (void)lastRow_.setNumber(c.field, row.number(c.field));
  }
}

Status StoreCursor::read(Record& scratch, const StoreFile::Visitor& visit, bool& ended) {
  ended = ended_;
  if (ended_) return Status::ok();
  if (!store_ || !store_->isOpen()) return Status::error(Code::Failed, "El archivo se cerró durante la lectura (0)");
  if (!statement_) FIN_RETURN_IF_ERROR(prepare());
  int rc;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    int64_t recno = 0;
    if (Status s = store_->codec_.decodeRow(statement_, scratch, recno, fields_); !s) {
      release();  // a read again starts at this row
      return store_->conn_.failWith(s.code(), s.errorText());
    }
    remember(scratch, recno);
    if (!visit(scratch, recno)) return Status::ok();
  }
  if (rc != SQLITE_DONE) {
    Status s = store_->conn_.fail(rc);
    release();
    return s;
  }
  release();
  ended_ = ended = true;
  return Status::ok();
}

}  // namespace fin
