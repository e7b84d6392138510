// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/configuration.h"

#include "data/codecs/password.h"
#include "data/schema/tables.h"

namespace fin::access {

Status Configuration::read() {
  FileAccess& file = context_.file(TableId::configur);
  Record scratch(file.def());
  int64_t first = 0;
  FIN_RETURN_IF_ERROR(file.reader().scanRecords(scratch, [&](const Record&, int64_t recno) {
    first = recno;
    return false;  // the first in file order is the one
  }));
  if (first == 0) return Status::error(Code::NotFound, "configur no tiene registro (0)");
  return file.fetchRecno(first);
}

bool Configuration::started() const { return record().integer(cfg::INICIADO) == 1; }

std::string Configuration::name() const { return record().text(cfg::NOMBRE); }

bool Configuration::passwordMatches(std::string_view typed) const {
  return fin::passwordMatches(record().text(cfg::CONTRASENA), typed);
}

Status Configuration::setPassword(std::string_view typed) {
  std::optional<std::string> hash = hashPassword(typed);
  if (!hash) {
    MessageArgs args;
    args.file = std::string(context_.file(TableId::configur).name());
    args.errorText = "No se pudo proteger la contraseña (0)";
    (void)context_.messages().raise(msg::UpdateError, args);
    return Status::error(Code::Failed, args.errorText).markReported();
  }
  return record().setText(cfg::CONTRASENA, *hash);  // a hash text always fits its 128 characters
}

Status Configuration::store() { return context_.relation(TableId::configur).update(); }

Status Configuration::changePassword(std::string_view typed) {
  const Record before = record();
  Status s = setPassword(typed);
  if (s) s = store();
  if (!s) record() = before;
  return s;
}

Status Configuration::finishSetUp(std::string_view password, std::string_view name) {
  const Record before = record();
  Status s = setPassword(password);
  if (s) s = record().setText(cfg::NOMBRE, name);
  if (s) s = record().setInteger(cfg::INICIADO, 1);
  if (s) s = store();
  if (!s) record() = before;
  return s;
}

}  // namespace fin::access
