// SPDX-License-Identifier: GPL-3.0-or-later
// The FacturasCfdi row of one file: what the preview shows and the log
// keeps. Free texts (the file's name, the reason, the remarks) are cut to
// their fields, a character the register cannot hold shown as "?": they
// describe, and nothing is ever read back from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/codecs/record.h"
#include "data/status.h"
#include "einvoices/planning.h"

namespace fin::einvoices {

// Sets `field` to `utf8` cut to the field's width.
[[nodiscard]] Status setDescription(Record& row, FieldId field, std::string_view utf8);

// The row of file `file`, the `row`-th of import `importId`: refused with
// `refusal` when the file could not be read, else what `planned` says.
[[nodiscard]] Status rowOf(int64_t importId, std::string_view file, std::string_view refusal,
                           const PlannedCfdi& planned, Record& row);

// "deudor nuevo; 1 pago espera su factura".
[[nodiscard]] std::string remarksText(const std::vector<std::string>& remarks);

}  // namespace fin::einvoices
