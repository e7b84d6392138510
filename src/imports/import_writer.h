// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar": the ticked rows of a preview become operations of the bank
// account, all in one transaction of the register, numbered from its
// sequence (one more than the highest number, as a new operation is):
//   OPE:FECHA, OPE:TIPO, OPE:FORMA, OPE:CONCEPTO, OPE:BENEFICIARIO as the row;
//   an income: OPE:INGRESO, OPE:CATING the category, OPE:INGRESOCUENTA the
//   account, OPE:COMPROBANTEINGRESOS the reference;
//   an expense: OPE:EGRESO, OPE:CATEGR the category, OPE:CUENTABANCARIAEGRESOS
//   the account's first 10 characters, OPE:COMPROBANTEGASTOS the reference.
// Each operation's bank text (bank_text.h) goes to TextosBanco in the same
// write. The order of the writes, and what a program that ends half-way
// leaves, is told in import_log.h. The register held by another copy (message 24),
// a full disk or any failed write leave the register as it was; the import
// is then logged FALLIDA. No Qt.
#pragma once

#include <cstdint>
#include <string>

#include "data/long_job.h"
#include "data/codecs/record.h"
#include "data/status.h"
#include "imports/import_session.h"

namespace fin::imports {

// The slices (PhasedJob): the first only marks the log and takes the
// register's write lock; each later one writes rows while its budget lasts;
// the last commits. A failure or a cancel rolls everything back.
class ImportWriter : public PhasedJob {
 public:
  explicit ImportWriter(ImportSession& session);
  ~ImportWriter() override;

 private:
  Status begin() override;
  Status work(Deadline until, Next& next) override;
  Status finish() override;
  Status failed(Status why) override;
  void abandon() override;
  Progress progress() const override;

  Status writeSome(size_t count, bool& atEnd);
  Status keepText(const Record& row);
  Status markLog(std::string_view state);
  void rollBack();

  ImportSession& session_;
  int64_t highestId_ = 0;
  int64_t afterRecno_ = 0;
  int64_t ticked_ = 0;
  bool marked_ = false;  // the log says ESCRIBIENDO
};

// The operation a preview row becomes, numbered `id`.
Status operationOf(const Record& row, int64_t id, Record& op);

}  // namespace fin::imports
