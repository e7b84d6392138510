// SPDX-License-Identifier: GPL-3.0-or-later
// One key too many never empties an entry: every kind of entry (a text, a
// password, an amount, a date, a spin box) typed beyond its room holds the
// first characters, keeps them when it is left by a click, by Tab or by a
// button, lets the focus go, and the value stored is exactly what it held.
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "support/gui_fixture.h"
#include "ui/decl_check.h"
#include "ui/window.h"

namespace fin::ui {
namespace {

enum : uint16_t { kTexto, kClave, kImporte, kFecha, kAno, kDestino };

WindowDecl entriesWindow() {
  return WindowDecl{
      .procedure = "VentanaDeEntradas",
      .title = "Entradas",
      .locals = {{"TEXTO", FieldType::Text, 10},
                 {"CLAVE", FieldType::Text, 8},
                 {"IMPORTE", FieldType::Decimal, 9, 2},
                 {"FECHA", FieldType::Date},
                 {"ANO", FieldType::Decimal, 4, 0},
                 {"DESTINO", FieldType::Text, 20}},
      .parts = {FieldDecl{.field = local("TEXTO"), .prompt = "&Texto:", .control = "?TEXTO", .picture = "@s10"},
                FieldDecl{.field = local("CLAVE"), .prompt = "&Clave:", .control = "?CLAVE", .picture = "@s8",
                          .masked = true, .password = true},
                FieldDecl{.field = local("IMPORTE"), .prompt = "&Importe:", .control = "?IMPORTE",
                          .picture = "@n12.2"},
                FieldDecl{.field = local("FECHA"), .prompt = "&Fecha:", .control = "?FECHA", .picture = "@d6"},
                FieldDecl{.field = local("ANO"), .prompt = "&Año:", .control = "?ANO", .picture = "@n_4",
                          .kind = FieldKind::Spin},
                FieldDecl{.field = local("DESTINO"), .prompt = "&Destino:", .control = "?DESTINO",
                          .picture = "@s20"},
                RowDecl{{ButtonDecl{.control = "?OK",
                                    .caption = "&Aceptar",
                                    .action =
                                        [](Window& w) {
                                          w.storeValues();
                                          w.finish(Response::Completed);
                                        }},
                         ButtonDecl{.control = "?CANCEL", .caption = "&Cancelar",
                                    .action = [](Window& w) { w.finish(Response::Cancelled); },
                                    .skipsAcceptance = true}}}},
  };
}

// How the entry is left once it was typed into.
enum class Leave { Click, Tab, Button };

struct Kind {
  const char* control;
  uint16_t local;
  QString firstN;        // the characters the entry has room for
  QString beyond;        // what is typed after them
  QString held;          // what the entry shows while it is typed into
  std::string stored;    // the value stored, as the local's text
};

std::string storedText(Window& w, uint16_t local) {
  const Record& r = w.locals();
  switch (local) {
    case kImporte:
    case kAno: return std::to_string(r.number(local));
    case kFecha: return r.date(local).isNull() ? "" : std::to_string(r.date(local).day()) + "/" +
                                                          std::to_string(r.date(local).month()) + "/" +
                                                          std::to_string(r.date(local).year());
    default: return r.text(local);
  }
}

class EntryLimits : public test::GuiFixture {};

TEST_F(EntryLimits, TheDeclarationIsSound) { EXPECT_TRUE(checkWindow(entriesWindow()).empty()); }

TEST_F(EntryLimits, OneKeyTooManyKeepsTheFirstOnesAndLetsTheFocusGo) {
  const Kind kinds[] = {
      {"?TEXTO", kTexto, "abcdefghij", "klmno", "abcdefghij", "abcdefghij"},
      {"?CLAVE", kClave, "Secreto1", "23456", "Secreto1", "Secreto1"},
      {"?IMPORTE", kImporte, "1234567", "89012", "1234567", "123456700"},
      {"?FECHA", kFecha, "31/12/2026", "12345", "31/12/2026", "31/12/2026"},
      {"?ANO", kAno, "2027", "12345", "2027", "2027"},
  };
  for (const Kind& k : kinds) {
    for (int extra : {1, 5}) {
      for (Leave leave : {Leave::Click, Leave::Tab, Leave::Button}) {
        SCOPED_TRACE(std::string(k.control) + " +" + std::to_string(extra) + " leave " +
                     std::to_string(static_cast<int>(leave)));
        std::string stored;
        QString destination;
        QString held;
        QString notice;
        test::whenModal([&](QWidget* w) {
          auto& window = *static_cast<Window*>(w);
          QWidget* control = child(w, k.control);
          auto* spin = qobject_cast<QSpinBox*>(control);
          QLineEdit* edit = spin ? spin->findChild<QLineEdit*>() : qobject_cast<QLineEdit*>(control);
          ASSERT_NE(edit, nullptr);
          control->setFocus();
          edit->selectAll();
          QTest::keyClicks(edit, k.firstN + k.beyond.left(extra));
          held = edit->text();
          notice = child<QStatusBar>(w, "statusLine")->currentMessage();
          auto* next = child<QLineEdit>(w, "?DESTINO");
          switch (leave) {
            case Leave::Click:
              QTest::mouseClick(next, Qt::LeftButton);
              EXPECT_EQ(QApplication::focusWidget(), next) << "the click moved the focus";
              QTest::keyClicks(QApplication::focusWidget(), "Ana");
              break;
            case Leave::Tab:
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
              EXPECT_NE(QApplication::focusWidget(), edit) << "Tab moved the focus";
              break;
            case Leave::Button: break;
          }
          QCoreApplication::processEvents();  // a refused text would take the focus back now
          if (leave == Leave::Click) {
            EXPECT_EQ(QApplication::focusWidget(), next) << "the focus stays where the user put it";
          }
          child<QPushButton>(w, "?OK")->click();
          EXPECT_FALSE(w->isVisible()) << "the button acted";
          stored = storedText(window, k.local);
          destination = QString::fromStdString(window.locals().text(kDestino));
        });
        Window window(ctx, entriesWindow(), nullptr);
        EXPECT_EQ(window.run(), Response::Completed);
        EXPECT_EQ(held, k.held) << "the entry holds the first characters";
        EXPECT_EQ(stored, k.stored) << "exactly the first characters are stored";
        EXPECT_EQ(destination, leave == Leave::Click ? "Ana" : "") << "what was typed next went where the user clicked";
        EXPECT_FALSE(notice.isEmpty()) << "the refused key was said";
      }
    }
  }
}

// A password entry says once that only its first characters count; a paste
// longer than any entry is refused whole and said so, the text kept.
TEST_F(EntryLimits, APasswordSaysOnceThatOnlyItsFirstCharactersCount) {
  test::whenModal([&](QWidget* w) {
    auto* clave = child<QLineEdit>(w, "?CLAVE");
    auto* status = child<QStatusBar>(w, "statusLine");
    clave->setFocus();
    QTest::keyClicks(clave, "abcdefghi");
    EXPECT_EQ(status->currentMessage(), "Clave: solo cuentan 8 caracteres");
    QTest::keyClicks(clave, "j");
    EXPECT_EQ(status->currentMessage(), "Clave: máximo 8 caracteres") << "said once";
    auto* texto = child<QLineEdit>(w, "?TEXTO");
    texto->setFocus();
    texto->setText("abc");
    QApplication::clipboard()->setText("una frase larga");
    QTest::keyClick(texto, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texto->text(), "abc") << "a paste that does not fit is refused whole";
    EXPECT_EQ(status->currentMessage(), "Texto: máximo 10 caracteres");
    child<QPushButton>(w, "?CANCEL")->click();
  });
  Window window(ctx, entriesWindow(), nullptr);
  EXPECT_EQ(window.run(), Response::Cancelled);
}

}  // namespace
}  // namespace fin::ui
