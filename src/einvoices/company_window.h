// SPDX-License-Identifier: GPL-3.0-or-later
// "Datos de la empresa": the business's RFC and name. The RFC is checked by
// the SAT's pattern (12 characters for a company, 13 for a person: letters,
// a real date, the homoclave); a wrong one is told (message 116) and nothing
// is stored.
#pragma once

#include "data/access/context.h"
#include "ui/request.h"
#include "ui/window_decl.h"

namespace fin::einvoices {

ui::WindowDecl companyWindow();
ui::Response DatosEmpresa(Context& context, ui::Request request = ui::Request::None);

}  // namespace fin::einvoices
