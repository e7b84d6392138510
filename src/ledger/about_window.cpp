// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledger/about_window.h"

#include <QLabel>

#include "ui/icons.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::ledger {

using namespace fin::ui;

namespace {

const char* const kLicenceAddress = "https://www.gnu.org/licenses/gpl-3.0.html";

QWidget* programIcon(Window& w) {
  auto* label = new QLabel(&w);
  const int side = w.fontMetrics().height() * 4;
  label->setPixmap(icon(Icon::Program).pixmap(side, side));
  return label;
}

QWidget* programName(Window& w) {
  auto* label = new QLabel(QStringLiteral("Finanzas personales"), &w);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.5);
  label->setFont(font);
  return label;
}

// Where the licence is read; the address opens in the user's browser.
QWidget* licenceText(Window& w) {
  auto* label = new QLabel(QStringLiteral("Texto de la licencia: <a href=\"%1\">%1</a>").arg(kLicenceAddress), &w);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(false);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString& url) { (void)platform().urlOpener->open(url); });
  return label;
}

}  // namespace

WindowDecl aboutWindow() {
  return WindowDecl{
      .procedure = "AcercaDe",
      .title = "Acerca de Finanzas personales",
      .parts = {RowDecl{{WidgetDecl{.control = "?ICONO", .make = programIcon, .stretch = 0},
                         WidgetDecl{.control = "?NOMBRE", .make = programName}}},
                TextDecl{"?VERSION", QStringLiteral("Versión %1").arg(FINANZAS_VERSION)},
                TextDecl{"?DESCRIPCION", "Las finanzas de una persona o de un pequeño negocio."},
                TextDecl{"?LICENCIA", "Licencia: GNU GPL versión 3 o posterior"},
                TextDecl{"?GARANTIA", "Este programa se ofrece SIN NINGUNA GARANTÍA. Es software libre: puede "
                                      "redistribuirlo y modificarlo según los términos de esa licencia."},
                WidgetDecl{.control = "?LICENCIA:TEXTO", .make = licenceText, .stretch = 0},
                TextDecl{"?COPYRIGHT", "Copyright © 2026 Seed 5152ed98 maintainers"},
                StretchDecl{},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?CLOSE", .caption = "&Cerrar", .icon = Icon::Close,
                                    .action = [](Window& w) { w.finish(Response::Completed); },
                                    .isDefault = true}}}},
      .minimumWidth = 240,
  };
}

Response AcercaDe(Context& context, Request request) { return Window(context, aboutWindow()).run(request); }

}  // namespace fin::ledger
