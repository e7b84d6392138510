// SPDX-License-Identifier: GPL-3.0-or-later
// The relation object of one table: it wraps the table's access object,
// knows the tables related to it, opens and closes them together with it,
// and applies the relation rules to changes and deletions, which the access
// object then runs inside a transaction (2-second lock wait).
//
// Every relation of the system is "no action" on change and on delete, so
// applying the rules reads and writes no related record; the relation list
// decides only which tables open together.
#pragma once

#include <span>

#include "data/access/file_access.h"
#include "data/schema/schema.h"
#include "data/status.h"

namespace fin {

class Context;

class Relation {
 public:
  Relation(FileAccess& file, Context& context);

  FileAccess& file() { return file_; }
  TableId id() const { return file_.id(); }

  // Declares a use of this table and of every table reachable through the
  // relation lists, each once (Operacio opens its group of seven).
  void open();
  // Releases what open() declared; a file closes when its use count is 0.
  void close();

  // A form's writes of the record in the table's buffer. Every one runs in
  // a transaction; changes and deletions apply the relation rules first.
  //
  // insert(): stores the buffer as a new record (FileAccess::insert).
  Status insert() { return file_.insert(); }
  // update(): writes the buffer over the record last read, waiting up to 2
  // seconds for the lock (message 24). If the stored record differs from the
  // copy read, it is not overwritten: the other version is loaded into the
  // buffer and reported with message 8 and Code::Changed; a record removed
  // meanwhile is message 7 and Code::NotFound. Other failures: message 28.
  Status update() { return file_.update(); }
  // remove(): removes the record last read; on failure reports it (24 or 13)
  // and asks question 36 whether to try again.
  Status remove() { return file_.remove(); }

  // The tables that open together with this one, this one first.
  std::vector<TableId> group() const;

 private:
  FileAccess& file_;
  Context& context_;
};

}  // namespace fin
