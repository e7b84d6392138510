// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/schedule_windows.h"

#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <array>

#include "data/schema/tables.h"
#include "masterdata/cuenbanc.h"
#include "schedule/rule_choices.h"
#include "scheduled/forecast.h"
#include "scheduled/templates.h"
#include "ui/globals.h"
#include "ui/picture.h"
#include "ui/platform.h"

namespace fin::scheduled {

using namespace fin::ui;

namespace {

// --- the words the form shows, in the order of the values they stand for ---

constexpr std::array<const char*, 4> kKinds{"Operación", "Traspaso", "Cuenta por cobrar", "Cuenta por pagar"};
// Parallel to kKinds: the stored code at index i is the one for the word at index i, so fill()
// writes kKindCodes[indexOf(kKinds, shown)] and showStored() maps a stored code back to its word
// through the same index.
constexpr std::array<std::string_view, 4> kKindCodes{text::kOperation, text::kTransfer, text::kReceivable,
                                                     text::kPayable};
// showChoices() indexes this array by the numeric value of schedule::Frequency, and choicesShown()
// casts the found index back to it, so the order of the words must follow the order of the
// enumeration's values.
constexpr std::array<const char*, 4> kFrequencies{"Diaria", "Semanal", "Mensual", "Anual"};
// Indexed by schedule::DayRule in the same way: the position of each word is the value it stands
// for, read in both directions.
constexpr std::array<const char*, 4> kDayRules{"Día del mes", "Último día", "Último día hábil", "Día de la semana"};
// Six positions: indexes 0 to 4 stand for the first to fifth weekday of the month, and index 5
// ("Último") stands for position -1 (see showChoices and choicesShown).
constexpr std::array<const char*, 6> kPositions{"Primer", "Segundo", "Tercer", "Cuarto", "Quinto", "Último"};
// Monday first: schedule::Weekday values run 1 to 7, so showChoices subtracts one to index here
// and choicesShown adds one back.
constexpr std::array<const char*, 7> kWeekdays{"Lunes",   "Martes", "Miércoles", "Jueves",
                                               "Viernes", "Sábado", "Domingo"};
// Indexed by schedule::EndRule; choicesShown reads HASTA only for the second word and VECES only
// for the third.
constexpr std::array<const char*, 3> kEnds{"Nunca", "En fecha", "Tras N veces"};
// Indexed by schedule::Shift, the move applied when a day falls on a weekend or a holiday.
constexpr std::array<const char*, 3> kShifts{"Ninguno", "Día hábil anterior", "Día hábil siguiente"};
// Index 1 is stored as text::kAsk and any other index as text::kAutomatic (fill); on reading, only
// kAsk shows the second word.
constexpr std::array<const char*, 2> kModes{"Automático", "Preguntar"};
// Index 1 is stored as ESTIMADO 1, index 0 as 0.
constexpr std::array<const char*, 2> kAmountKinds{"Fijo", "Estimado"};

// Builds the option list of an Options field in the array's order, so the position of each item
// matches the index that indexOf() returns for it.
template <size_t N>
QStringList wordsOf(const std::array<const char*, N>& words) {
  QStringList out;
  for (const char* w : words) out << QString::fromUtf8(w);
  return out;
}

// The position of `shown` among `words`; 0 (the first) when none.
template <size_t N>
size_t indexOf(const std::array<const char*, N>& words, const std::string& shown) {
  // A linear search by exact text. A word that was typed or stored differently matches nothing, so
  // an empty FRECUENCIA, for example, is read as the frequency shown first, "Diaria".
  for (size_t i = 0; i < N; ++i)
    if (shown == words[i]) return i;
  return 0;
}

// The FORMA options come from ope::kFormas; each string_view is converted with its explicit length
// because a string_view carries no terminator.
QStringList formsOfPayment() {
  QStringList out;
  for (std::string_view f : ope::kFormas) out << QString::fromUtf8(f.data(), static_cast<qsizetype>(f.size()));
  return out;
}

// Formats an amount in hundredths through the picture "@n-14.2". The picture pads the result to
// its width, so the leading spaces are erased for use in sentences and table cells. A text made
// only of spaces is erased completely, because find_first_not_of returns npos.
std::string amountText(int64_t hundredths) {
  std::string text = Picture::parse("@n-14.2")->formatNumber(hundredths, 2);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}
// A date in the "@d6" picture; both tables and the messages use it so their dates look alike.
std::string dateText(Date d) { return Picture::parse("@d6")->formatDate(d); }

// The account lookup shared by CUENTA, CUENTADESTINO and the forecast's account: it lists CuenBanc
// by KEYNUMERO, shows NUMERO, and names masterdata::UpdateCuenBanc as its form.
LookupDecl accounts() {
  return {.table = TableId::CuenBanc,
          .key = cba::KEYNUMERO,
          .listField = cba::NUMERO,
          .format = "60L(2)|M~Número~@s15@",
          .columns = {ValueSource::of(cba::NUMERO)},
          .form = masterdata::UpdateCuenBanc};
}

// A plain entry bound to the window local `name`; its control is named "?LOC:" followed by the
// same name. The name must be one of the locals the window declares.
FieldDecl entry(const char* name, const char* prompt, const char* picture, const char* tip) {
  return {.field = local(name), .prompt = prompt, .control = QString("?LOC:") + name, .picture = picture, .tip = tip};
}

// An Options field. The order of `words` is the order indexOf() later uses to turn the shown word
// back into a value.
FieldDecl options(const char* name, const char* prompt, QStringList words, const char* tip) {
  return {.field = local(name), .prompt = prompt, .control = QString("?LOC:") + name, .tip = tip,
          .kind = FieldKind::Options, .options = std::move(words)};
}

// An entry shown as a spin box, with the same local, control, picture and tip as entry().
FieldDecl spin(const char* name, const char* prompt, const char* picture, const char* tip) {
  FieldDecl d = entry(name, prompt, picture, tip);
  d.kind = FieldKind::Spin;
  return d;
}

// --- the template's form ---

class TemplateForm : public Window {
 public:
  // Built on programadaWindowDecl(), whose OK button casts the window to TemplateForm and calls
  // save(). That decl therefore has to be run through this class.
  explicit TemplateForm(Context& context) : Window(context, programadaWindowDecl()) {}

  // Checks and stores the template in a fixed order: the values are taken from the form, the rule
  // is chosen, the buffer is filled, it is read back as a Template, problemOf() is checked against
  // the catalogues, the row is inserted or updated, and its next days are computed again. Any
  // refusal leaves the form open and writes nothing.
  void save() {
    if (request() == Request::View) {
      finish(Response::Cancelled);
      return;
    }
    // The locals have to hold what the controls show before choicesShown() and fill() read them.
    storeValues();
    std::string rule = keptRule_;
    Date start = keptStart_;
    schedule::Shift shift = keptShift_;
    const schedule::RecurrenceChoices choices = choicesShown();
    // Rule choice: if the row loaded a rule the form cannot show, keptRule_ is set. While the
    // Repetición page still equals keptChoices_, that rule, start and shift are written back
    // untouched. An empty keptRule_ or any change on that page builds a new rule from the choices
    // instead.
    if (keptRule_.empty() || !(choices == keptChoices_)) {
      const schedule::ChoicesReading reading = schedule::readChoices(choices);
      // readChoices refuses inconsistent choices with its own reason, and nothing is written.
      if (!reading.ok()) return refuse(reading.refusal);
      rule = reading.recurrence->rrule();
      start = choices.start;
      shift = reading.shift;
    }
    // The Programadas buffer is filled in place, so fields the form does not set keep their stored
    // values on an update.
    Record& r = context().buffer(TableId::Programadas);
    const Status filled = fill(r, rule, start, shift);
    // Code::Invalid brings its own reason, for example a rule too long for REGLA; any other
    // failure of a setter is taken as a value that does not fit its field.
    if (!filled) return refuse(filled.code() == Code::Invalid ? filled.errorText() : "Un dato no cabe en su campo.");
    Template t;
    // The buffer is read back the same way the posting reads a row, so a row the posting could not
    // read is refused here. The meaning of the 0 argument is not shown.
    if (const Status s = templateOf(r, 0, t); !s) return refuse(s.errorText());
    Catalogues catalogues;
    if (!readCatalogues(context(), catalogues)) return;  // told
    // Runs the same problemOf() check whose reason makes postOccurrence() refuse, so a template
    // that could never post is refused at save time.
    if (std::string why = problemOf(t, catalogues); !why.empty()) return refuse(why);
    Relation& relation = context().relation(TableId::Programadas);
    // A failed insert or update has already been told, and the form stays open.
    if (!(request() == Request::Insert ? relation.insert() : relation.update())) return;  // told
    (void)refreshTemplate(context(), context().file(TableId::Programadas).currentRecno());  // a failure was told
    finish(Response::Completed);
  }

 protected:
  // The locals are filled before the base window opens. For View, every field's widget is disabled
  // afterwards, so the form can only be looked at; save() then closes it as Cancelled.
  void opened() override {
    if (request() == Request::Insert)
      showNew();
    else
      showStored(context().buffer(TableId::Programadas));
    Window::opened();
    if (request() == Request::View)
      for (const auto& f : fields()) f->widget()->setEnabled(false);
  }

 private:
  // Returns nothing, which lets callers write `return refuse(...)` and leave save() in one step.
  void refuse(const std::string& why) { messages().tell("Operación programada", why, MessageIcon::Exclamation); }

  void setWord(const char* name, const char* word) { (void)local(name).setText(word); }

  // Defaults for a new template. The start is globals().fecha when it is set, otherwise today, and
  // the day of the month, month and weekday come from that start, so a switch to monthly, yearly
  // or weekly already falls on the start's day.
  void showNew() {
    const Date start = globals().fecha.isNull() ? today() : globals().fecha;
    schedule::RecurrenceChoices c{.start = start, .monthDay = start.day(), .month = start.month()};
    c.weekday = schedule::weekdayOf(start);
    setWord("CLASE", kKinds[0]);
    setWord("TIPO", "EGRESO");
    setWord("FORMA", "DEPOSITO");
    setWord("ESTIMADO", kAmountKinds[0]);
    setWord("MODO", kModes[0]);
    showChoices(c);
    showValues();
  }

  // Loads a stored row. The plain fields are copied as text or numbers, the codes are turned into
  // their words, and the stored rule is shown as choices when the form can represent it.
  void showStored(const Record& r) {
    const std::pair<const char*, FieldId> texts[] = {
        {"DESCRIPCION", prg::DESCRIPCION}, {"TIPO", prg::TIPO},       {"FORMA", prg::FORMA},
        {"CATEGORIA", prg::CATEGORIA},     {"CUENTA", prg::CUENTA},   {"CUENTADESTINO", prg::CUENTADESTINO},
        {"DOCUMENTO", prg::DOCUMENTO},     {"PERSONA", prg::PERSONA}};
    for (const auto& [name, field] : texts) (void)local(name).setText(r.text(field));  // same widths: it fits
    (void)local("IMPORTE").setNumber(r.decimal(prg::IMPORTE));
    (void)local("PLAZO").setNumber(r.integer(prg::PLAZO));
    (void)local("AVISO").setNumber(r.integer(prg::AVISO));
    // A code that matches none of kKindCodes sets no word; fill() would then read the unmatched
    // text as index 0, the first kind.
    const std::string kind = r.text(prg::CLASE);
    for (size_t i = 0; i < kKindCodes.size(); ++i)
      if (kind == kKindCodes[i]) setWord("CLASE", kKinds[i]);
    // Any nonzero ESTIMADO shows as "Estimado".
    setWord("ESTIMADO", kAmountKinds[r.integer(prg::ESTIMADO) != 0 ? 1 : 0]);
    // Only text::kAsk shows "Preguntar"; every other stored mode, including an empty one, shows
    // "Automático".
    setWord("MODO", kModes[r.text(prg::MODO) == text::kAsk ? 1 : 0]);

    // The shift comes from the row read as a Template; when the row cannot be read it is taken as
    // none.
    Template t;
    schedule::Shift shift = schedule::Shift::None;
    if (templateOf(r, 0, t)) shift = t.shift;
    // The rule text is parsed against INICIO. choicesOf() gives no value for a rule the form's
    // controls cannot express, and that case goes to the else branch.
    const schedule::RecurrenceReading reading = schedule::Recurrence::read(r.text(prg::REGLA), r.date(prg::INICIO));
    std::optional<schedule::RecurrenceChoices> choices;
    if (reading.recurrence) choices = schedule::choicesOf(*reading.recurrence, shift);
    if (choices) {
      showChoices(*choices);
    } else {
      // A rule the form does not write (another tool's): kept as it is while the choices stay untouched.
      const Date start = r.date(prg::INICIO).isNull() ? today() : r.date(prg::INICIO);
      schedule::RecurrenceChoices c{.start = start, .monthDay = start.day(), .month = start.month()};
      c.weekday = schedule::weekdayOf(start);
      showChoices(c);
      // keptChoices_ is taken from the same reading that save() compares against, so an untouched
      // Repetición page compares equal and the kept rule survives the save.
      storeValues();
      keptChoices_ = choicesShown();
      keptRule_ = r.text(prg::REGLA);
      keptStart_ = r.date(prg::INICIO);
      keptShift_ = shift;
      messages().tell("Operación programada",
                      "La repetición guardada («" + keptRule_ +
                          "») no se puede mostrar con las opciones del formulario. Se conserva tal como está "
                          "mientras no cambie las opciones de la página Repetición.",
                      MessageIcon::Information);
    }
    // All locals are set first and then shown together.
    showValues();
  }

  // Writes the choices to the Repetición locals, indexing each word array by the numeric value of
  // its enumeration.
  void showChoices(const schedule::RecurrenceChoices& c) {
    local("INICIO").setDate(c.start);
    setWord("FRECUENCIA", kFrequencies[static_cast<size_t>(c.frequency)]);
    (void)local("CADA").setNumber(c.interval);
    setWord("DIAREGLA", kDayRules[static_cast<size_t>(c.dayRule)]);
    (void)local("DIA").setNumber(c.monthDay);
    (void)local("MES").setNumber(c.month);
    // Position -1 shows "Último" (index 5). Other positions are clamped to 1..5 and shifted to
    // 0..4, so a 7 shows "Quinto" and a 0 shows "Primer".
    setWord("POSICION", kPositions[c.position < 0 ? 5 : static_cast<size_t>(std::clamp(c.position, 1, 5) - 1)]);
    schedule::Weekday weekday = c.weekday;
    // The form has a single day-of-week control, so a weekly rule shows the earliest day of its
    // set, counted from Monday to Sunday. For example, {Tuesday, Friday} shows "Martes".
    if (c.frequency == schedule::Frequency::Weekly)
      for (int d = 1; d <= 7; ++d)
        if (c.weekdays.has(static_cast<schedule::Weekday>(d))) {
          weekday = static_cast<schedule::Weekday>(d);
          break;
        }
    setWord("DIASEMANA", kWeekdays[static_cast<size_t>(weekday) - 1]);
    setWord("FIN", kEnds[static_cast<size_t>(c.end)]);
    // HASTA and VECES are shown whatever the end rule; choicesShown() reads each of them only for
    // its own end.
    local("HASTA").setDate(c.until);
    (void)local("VECES").setNumber(c.count);
    setWord("DESPLAZAR", kShifts[static_cast<size_t>(c.shift)]);
  }

  // Reads the Repetición locals back into choices, reversing showChoices(), and then normalizes
  // the parts the frequency ignores so that save() can compare the result with keptChoices_.
  schedule::RecurrenceChoices choicesShown() {
    schedule::RecurrenceChoices c;
    c.start = local("INICIO").date();
    c.frequency = static_cast<schedule::Frequency>(indexOf(kFrequencies, local("FRECUENCIA").text()));
    c.interval = static_cast<int>(local("CADA").number());
    c.dayRule = static_cast<schedule::DayRule>(indexOf(kDayRules, local("DIAREGLA").text()));
    c.monthDay = static_cast<int>(local("DIA").number());
    c.month = static_cast<int>(local("MES").number());
    const size_t position = indexOf(kPositions, local("POSICION").text());
    // Inverse of showChoices(): index 5 becomes -1 and indexes 0 to 4 become positions 1 to 5.
    c.position = position == 5 ? -1 : static_cast<int>(position) + 1;
    // Weekday values count from 1, and the array index counts from 0.
    c.weekday = static_cast<schedule::Weekday>(indexOf(kWeekdays, local("DIASEMANA").text()) + 1);
    // A weekly rule falls on the day of the week chosen.
    if (c.frequency == schedule::Frequency::Weekly) c.weekdays.add(c.weekday);
    c.end = static_cast<schedule::EndRule>(indexOf(kEnds, local("FIN").text()));
    // until and count stay at their defaults unless the end rule uses them, so a leftover HASTA
    // does not make two choices differ.
    if (c.end == schedule::EndRule::OnDate) c.until = local("HASTA").date();
    if (c.end == schedule::EndRule::AfterCount) c.count = static_cast<int>(local("VECES").number());
    c.shift = static_cast<schedule::Shift>(indexOf(kShifts, local("DESPLAZAR").text()));
    // Parts the frequency does not use do not make two choices differ.
    if (c.frequency == schedule::Frequency::Daily || c.frequency == schedule::Frequency::Weekly) {
      // Example: a weekly rule whose hidden DIA shows 15 reads monthDay 1, just as it would with
      // DIA at 1, so only the controls that matter can make save() build a new rule.
      c.dayRule = schedule::DayRule::DayOfMonth;
      c.monthDay = 1;
    }
    if (c.frequency != schedule::Frequency::Yearly) c.month = 1;
    if (c.dayRule != schedule::DayRule::NthWeekday) c.position = 1;
    // The weekday is kept only where it is used, for the nth weekday of the month or for a weekly
    // rule. A weekly rule has already added it to `weekdays` above.
    if (c.dayRule != schedule::DayRule::NthWeekday && c.frequency != schedule::Frequency::Weekly)
      c.weekday = schedule::Weekday::Monday;
    return c;
  }

  // The buffer's fields from the form, keeping what only the posting writes.
  Status fill(Record& r, const std::string& rule, Date start, schedule::Shift shift) {
    // The kind's code is taken by index from kKindCodes; an unmatched CLASE word falls to index 0.
    const size_t kind = indexOf(kKinds, local("CLASE").text());
    FIN_RETURN_IF_ERROR(r.setText(prg::DESCRIPCION, local("DESCRIPCION").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::CLASE, kKindCodes[kind]));
    FIN_RETURN_IF_ERROR(r.setText(prg::TIPO, local("TIPO").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::FORMA, local("FORMA").text()));
    FIN_RETURN_IF_ERROR(r.setDecimal(prg::IMPORTE, local("IMPORTE").number()));
    FIN_RETURN_IF_ERROR(r.setInteger(prg::ESTIMADO, indexOf(kAmountKinds, local("ESTIMADO").text()) == 1 ? 1 : 0));
    FIN_RETURN_IF_ERROR(r.setText(prg::CATEGORIA, local("CATEGORIA").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::CUENTA, local("CUENTA").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::CUENTADESTINO, local("CUENTADESTINO").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::DOCUMENTO, local("DOCUMENTO").text()));
    FIN_RETURN_IF_ERROR(r.setText(prg::PERSONA, local("PERSONA").text()));
    FIN_RETURN_IF_ERROR(r.setInteger(prg::PLAZO, local("PLAZO").number()));
    // The rule's length is checked against REGLA's field size before it is stored, so an overlong
    // rule is refused with its own reason instead of the generic one in save().
    if (rule.size() > fieldDef(prg::REGLA).size)
      return Status::error(Code::Invalid, "La regla de repetición es demasiado larga para guardarse.");
    FIN_RETURN_IF_ERROR(r.setText(prg::REGLA, rule));
    r.setDate(prg::INICIO, start);
    // Before and After are stored as their text codes; no shift is stored as an empty text.
    FIN_RETURN_IF_ERROR(r.setText(prg::DESPLAZAR, shift == schedule::Shift::Before  ? text::kBefore
                                                  : shift == schedule::Shift::After ? text::kAfter
                                                                                    : ""));
    // "Preguntar" is stored as text::kAsk, and anything else as text::kAutomatic.
    FIN_RETURN_IF_ERROR(r.setText(prg::MODO, indexOf(kModes, local("MODO").text()) == 1 ? text::kAsk
                                                                                        : text::kAutomatic));
    // AVISO is set last; its status is the status of the whole fill.
    return r.setInteger(prg::AVISO, local("AVISO").number());
  }

  // What the Repetición page showed when a rule the form cannot show was loaded; save() compares
  // the current choices with it.
  schedule::RecurrenceChoices keptChoices_{};
  std::string keptRule_{};  // a stored rule the choices cannot show; empty: none
  // The stored INICIO and shift that go with keptRule_ and are written back with it.
  Date keptStart_{};
  schedule::Shift keptShift_ = schedule::Shift::None;
};

// --- "Pendientes" ---

constexpr const char* kPendingTitle = "Pendientes";

// The occurrence's state in words.
QString stateOf(const DueItem& item) {
  // The checks run in a fixed order, so each occurrence gets its most pressing reason. A problem
  // wins over everything; an occurrence that is not its template's first waits for the earlier
  // one, even when it is also estimated; and an estimate is checked before `waits`, which an
  // estimate also sets.
  if (!item.problem.empty()) return QString::fromStdString("No se puede registrar: " + item.problem);
  if (!item.first) return QStringLiteral("Espera a la anterior");
  if (item.estimated) return QStringLiteral("Importe estimado: confirme el importe");
  if (item.waits) return QStringLiteral("Espera su confirmación");
  return QStringLiteral("Se registrará sola");
}

QString accountsOf(const DueItem& item) {
  // A transfer shows its origin and its destination joined by an arrow; every other kind shows its
  // single account.
  if (item.kind == Kind::Transfer) return QString::fromStdString(item.account + " → " + item.toAccount);
  return QString::fromStdString(item.account);
}

class PendingWindow : public Window {
 public:
  explicit PendingWindow(Context& context) : Window(context, pendientesWindowDecl()) {}

  // Reads the due list afresh. If that fails (already told), the table and items_ keep their
  // previous contents. Row i of the table always shows items_[i], which selected() depends on.
  void reload() {
    DueList due;
    if (!dueOccurrences(context(), today(), due)) return;  // told
    items_ = std::move(due.items);
    auto* table = control<QTableWidget>("?LISTA");
    table->setRowCount(static_cast<int>(items_.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
      const DueItem& item = items_[static_cast<size_t>(row)];
      const QString cells[] = {QString::fromStdString(dateText(item.occurrence.date)),
                               QString::fromStdString(item.description), accountsOf(item),
                               QString::fromStdString(amountText(item.amount)), stateOf(item)};
      // Five cells, matching the headers pendingTable() sets; column 3, the amount, is
      // right-aligned.
      for (int column = 0; column < 5; ++column) {
        // setItem hands ownership of the cell to the table.
        auto* cell = new QTableWidgetItem(cells[column]);
        if (column == 3) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, cell);
      }
    }
    table->resizeColumnsToContents();
    // The first row is selected so the buttons act on something; with an empty list, all three
    // buttons are disabled.
    if (!items_.empty()) table->selectRow(0);
    for (const char* button : {"?PUBLICAR", "?CAMBIAR", "?OMITIR"}) enableControl(button, !items_.empty());
  }

  // Posts the selected occurrence, with the user's changes when `change`.
  void post(bool change) {
    const DueItem* item = selected();
    if (!item) return;
    Adjustment adjustment;
    if (change || item->estimated) {
      if (!askAdjustment(*item, adjustment)) return;
    }
    int64_t operation = 0;
    // `item` points into items_, so it is used here, before reload() replaces the vector.
    say(postOccurrence(context(), item->templateRecno, item->occurrence.nominal, adjustment, operation));
    // The list is reloaded whatever the outcome, so it shows what was posted or what another copy
    // did meanwhile.
    reload();
  }

  void skip() {
    const DueItem* item = selected();
    if (!item) return;
    // "No" is the default answer, so skipping needs an explicit "Yes".
    if (messages().question(kPendingTitle,
                            "La ocurrencia del " + dateText(item->occurrence.date) + " de «" + item->description +
                                "» se dará por hecha sin registrar nada. ¿Desea omitirla?",
                            kYes | kNo, kNo) != kYes)
      return;
    // The same order rule as posting applies; Code::Changed means the occurrence was already
    // posted or skipped elsewhere.
    say(skipOccurrence(context(), item->templateRecno, item->occurrence.nominal));
    reload();
  }

 protected:
  void opened() override {
    reload();
    Window::opened();
  }

 private:
  // Returns the selected row only when it is its template's first due occurrence, because only
  // that one may be posted or skipped. The pointer stays valid until the next reload().
  const DueItem* selected() {
    auto* table = control<QTableWidget>("?LISTA");
    const int row = table->currentRow();
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    const DueItem& item = items_[static_cast<size_t>(row)];
    if (!item.first) {
      messages().tell(kPendingTitle,
                      "Registre u omita primero la ocurrencia anterior de «" + item.description + "».",
                      MessageIcon::Exclamation);
      return nullptr;
    }
    return &item;
  }

  // Refusals carry their reason; a failure of the store was told; an
  // occurrence posted meanwhile by another copy is said as such.
  void say(const Status& s) {
    // Failures with any other code were already told by the store, so they are not told again
    // here.
    if (s) return;
    if (s.code() == Code::Invalid) messages().tell(kPendingTitle, s.errorText(), MessageIcon::Exclamation);
    if (s.code() == Code::Changed)
      messages().tell(kPendingTitle, "Esta ocurrencia ya se registró u omitió desde otra ventana o programa.",
                      MessageIcon::Information);
  }

  bool askAdjustment(const DueItem& item, Adjustment& adjustment);

  std::vector<DueItem> items_;
};

// The dialog asks for a date and an amount; both are required and start with the occurrence's
// values.
WindowDecl adjustmentWindowDecl() {
  return WindowDecl{
      .procedure = "CambiarPendiente",
      .title = "Registrar con cambios",
      .locals = {{"FECHA", FieldType::Date}, {"IMPORTE", FieldType::Decimal, 11, 2}},
      .parts = {FieldDecl{.field = local("FECHA"), .prompt = "&Fecha:", .control = "?LOC:FECHA", .picture = "@d6",
                          .tip = "Fecha con la que se registra", .required = true, .calendar = "?CALENDAR"},
                FieldDecl{.field = local("IMPORTE"), .prompt = "&Importe:", .control = "?LOC:IMPORTE",
                          .picture = "@n14.2", .tip = "Importe real", .required = true},
                okCancelRow([](Window& w) {
                  // The locals are stored before the window finishes, so askAdjustment() reads
                  // what the user typed after run() returns.
                  w.storeValues();
                  w.finish(Response::Completed);
                })},
  };
}

// When the dialog completes, the adjustment carries both the date and the amount, even if neither
// was changed.
bool PendingWindow::askAdjustment(const DueItem& item, Adjustment& adjustment) {
  Window ask(context(), adjustmentWindowDecl(), this);
  ask.local("FECHA").setDate(item.occurrence.date);
  (void)ask.local("IMPORTE").setNumber(item.amount);
  // A cancelled dialog returns false, and post() then writes nothing.
  if (ask.run() != Response::Completed) return false;
  adjustment.date = ask.local("FECHA").date();
  adjustment.amount = ask.local("IMPORTE").number();
  return true;
}

QWidget* pendingTable(Window& w) {
  // Whole rows are selected one at a time and nothing can be edited. The minimum size is in font
  // units: 110 average characters wide and 14 lines high.
  auto* table = new QTableWidget(0, 5, &w);
  table->setHorizontalHeaderLabels({"Fecha", "Descripción", "Cuenta", "Importe", "Estado"});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setMinimumSize(w.fontMetrics().averageCharWidth() * 110, w.fontMetrics().height() * 14);
  return table;
}

// The window made from pendientesWindowDecl() is the one PendingWindow constructs, so the downcast
// in its button actions finds a PendingWindow.
PendingWindow& pending(Window& w) { return static_cast<PendingWindow&>(w); }

// --- holidays ---

void addNational(Context& context, schedule::Country country) {
  // Adds national holidays for this year and next. Once they are added, every template's next days
  // are computed again, because holidays move the days of templates that shift, and the message
  // reports how many were added.
  const int year = today().year();
  int added = 0;
  if (!addNationalHolidays(context, country, year, year + 1, added)) return;  // told
  (void)refreshAllTemplates(context);
  context.messages().tell("Festivos",
                          "Se agregaron " + std::to_string(added) + " días festivos de " +
                              (country == schedule::Country::Spain ? "España" : "México") + " para " +
                              std::to_string(year) + " y " + std::to_string(year + 1) + ".",
                          MessageIcon::Information);
}

// --- the forecast ---

QDateTime momentOf(Date d) { return QDateTime(QDate(d.year(), d.month(), d.day()), QTime(12, 0)); }

class ForecastWindow : public Window {
 public:
  explicit ForecastWindow(Context& context) : Window(context, previsionWindowDecl()) {}

  void calculate() {
    // The locals are stored first so the account typed in CUENTA is the one forecast; a blank
    // account means all accounts together.
    storeValues();
    Forecast f;
    const Status s = makeForecast(context(), local("CUENTA").text(), today(), kForecastDays, f);
    if (!s) {
      // Only a refusal is told here; a store failure has already been told, and the old list and
      // chart stay on screen.
      if (s.code() == Code::Invalid) messages().tell("Previsión", s.errorText(), MessageIcon::Exclamation);
      return;
    }
    showList(f);
    showChart(f);
    std::string said = "Saldo de hoy: " + amountText(f.opening) + ". Punto más bajo: " + amountText(f.lowest) +
                       " el " + dateText(f.lowestDay) + ".";
    // Each note goes on its own line after the summary.
    for (const std::string& note : f.notes) said += "\nNo se incluye " + note;
    control<QLabel>("?MINIMO")->setText(QString::fromStdString(said));
  }

 protected:
  void opened() override {
    // The forecast is calculated once as soon as the window opens, with a blank account, so all
    // accounts are shown together.
    Window::opened();
    calculate();
  }

 private:
  // One row per forecast movement. The amount and balance columns are right-aligned, and every
  // movement of the lowest day is drawn in red.
  void showList(const Forecast& f) {
    auto* table = control<QTableWidget>("?LISTA");
    table->setRowCount(static_cast<int>(f.items.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
      const ForecastItem& item = f.items[static_cast<size_t>(row)];
      const QString cells[] = {QString::fromStdString(dateText(item.day)), QString::fromStdString(item.description),
                               QString::fromStdString(amountText(item.amount)),
                               QString::fromStdString(amountText(item.balance))};
      for (int column = 0; column < 4; ++column) {
        auto* cell = new QTableWidgetItem(cells[column]);
        if (column >= 2) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (item.day == f.lowestDay) cell->setForeground(QColor(180, 0, 0));  // the lowest day's movements
        table->setItem(row, column, cell);
      }
    }
    table->resizeColumnsToContents();
  }

  // Builds a new chart with the daily balance line and one red point at the lowest day, both on a
  // date axis and an amount axis, and then swaps it into the view.
  void showChart(const Forecast& f) {
    auto* chart = new QChart;
    auto* line = new QLineSeries(chart);
    line->setName("Saldo");
    // daily[i] is the balance on `from` plus i days, in hundredths. For example, i = 3 is plotted
    // at noon three days after `from`, and 12345 is plotted as 123.45.
    for (size_t i = 0; i < f.daily.size(); ++i)
      line->append(static_cast<qreal>(momentOf(Date::fromDayCount(f.from.dayCount() + static_cast<int64_t>(i)))
                                          .toMSecsSinceEpoch()),
                   static_cast<qreal>(f.daily[i]) / 100.0);
    auto* lowest = new QScatterSeries(chart);
    lowest->setName("Punto más bajo");
    lowest->setColor(QColor(200, 0, 0));
    lowest->append(static_cast<qreal>(momentOf(f.lowestDay).toMSecsSinceEpoch()),
                   static_cast<qreal>(f.lowest) / 100.0);
    chart->addSeries(line);
    chart->addSeries(lowest);
    auto* days = new QDateTimeAxis(chart);
    days->setFormat("dd/MM");
    days->setTickCount(7);
    auto* amounts = new QValueAxis(chart);
    amounts->setLabelFormat("%.0f");
    chart->addAxis(days, Qt::AlignBottom);
    chart->addAxis(amounts, Qt::AlignLeft);
    // Both series are attached to both axes so the point lines up with the line.
    for (QAbstractSeries* series : chart->series()) {
      series->attachAxis(days);
      series->attachAxis(amounts);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = control<QChartView>("?GRAFICA");
    // setChart releases the previous chart without deleting it, so it is deleted here once the
    // view holds the new one.
    QChart* before = view->chart();
    view->setChart(chart);
    delete before;
  }
};

QWidget* forecastChart(Window& w) {
  // The minimum size is 90 average characters wide and 16 lines high.
  auto* view = new QChartView(&w);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(w.fontMetrics().averageCharWidth() * 90, w.fontMetrics().height() * 16);
  return view;
}

QWidget* forecastList(Window& w) {
  // A read-only list with four columns, matching the cells showList() fills.
  auto* table = new QTableWidget(0, 4, &w);
  table->setHorizontalHeaderLabels({"Fecha", "Movimiento", "Importe", "Saldo"});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setMinimumHeight(w.fontMetrics().height() * 8);
  return table;
}

}  // namespace

// --- declarations ---

ListDecl programadasList() {
  // Templates can be browsed by description or by PRG:KEYVENCE (the next due day), and the
  // "Pendientes" button opens the due list from the browse.
  return {.procedure = "BrowseProgramadas",
          .title = "Operaciones programadas",
          .tables = {TableId::Programadas, TableId::CuenBanc, TableId::CateIngr, TableId::CateEgre,
                     TableId::Deudores, TableId::Acree, TableId::Festivos},
          .browse = {.tip = "Operaciones programadas",
                     .table = TableId::Programadas,
                     .tabs = {{"Por descripción", prg::KEYDESCRIPCION}, {"Por vencimiento", prg::KEYVENCE}},
                     .format = "120L(2)|M*~Descripción~@s40@40L(2)|M*~Clase~@s9@36L(2)|M*~Tipo~@s7@"
                               "56R(1)|M*~Importe~@n12.2@60L(2)|M*~Cuenta~@s15@46R(1)|M*~Próxima~@d6@"
                               "44L(2)|M*~Modo~@s10@",
                     .columns = {ValueSource::of(prg::DESCRIPCION), ValueSource::of(prg::CLASE),
                                 ValueSource::of(prg::TIPO), ValueSource::of(prg::IMPORTE),
                                 ValueSource::of(prg::CUENTA), ValueSource::of(prg::PROXIMA),
                                 ValueSource::of(prg::MODO)},
                     .searchColumns = "Descripción|@s40|PRG:Descripcion|Clase|@s9|PRG:Clase|Cuenta|@s15|PRG:Cuenta|",
                     .form = UpdateProgramadas},
          .buttons = {ListButton{.control = "?PENDIENTES",
                                 .caption = "&Pendientes",
                                 .tip = "Las ocurrencias que ya vencieron",
                                 .action = [](Context& c) { (void)Pendientes(c); },
                                 .icon = Icon::Start}}};
}

WindowDecl programadaWindowDecl() {
  // Account fields are lookups into CuenBanc, with the 15-character picture their locals hold.
  auto accountField = [](const char* name, const char* prompt, const char* tip) {
    FieldDecl d = entry(name, prompt, "@s15", tip);
    d.kind = FieldKind::Lookup;
    d.lookup = accounts();
    return d;
  };
  FieldDecl description = entry("DESCRIPCION", "&Descripción:", "@s40", "Nombre de la operación programada");
  description.required = true;
  FieldDecl start = entry("INICIO", "&Inicio:", "@d6", "Primer día en que puede caer");
  start.required = true;
  start.calendar = "?CALENDAR";
  FieldDecl until = entry("HASTA", "&Hasta:", "@d6", "Último día en que puede caer");
  until.calendar = "?CALENDAR:2";
  // The widths of the locals are those of the template fields they are copied from and to, which
  // is why showStored() copies text without checking its length.
  return WindowDecl{
      .procedure = "UpdateProgramadas",
      .title = "Operación programada",
      .tables = {TableId::Programadas, TableId::CuenBanc},
      .locals = {{"DESCRIPCION", FieldType::Text, 40}, {"CLASE", FieldType::Text, 20},
                 {"TIPO", FieldType::Text, 7},         {"FORMA", FieldType::Text, 8},
                 {"IMPORTE", FieldType::Decimal, 9, 2}, {"ESTIMADO", FieldType::Text, 8},
                 {"CATEGORIA", FieldType::Text, 30},   {"CUENTA", FieldType::Text, 15},
                 {"CUENTADESTINO", FieldType::Text, 15}, {"DOCUMENTO", FieldType::Text, 20},
                 {"PERSONA", FieldType::Text, 30},     {"PLAZO", FieldType::Int16},
                 {"INICIO", FieldType::Date},          {"FRECUENCIA", FieldType::Text, 8},
                 {"CADA", FieldType::Int16},           {"DIAREGLA", FieldType::Text, 20},
                 {"DIA", FieldType::Int16},            {"MES", FieldType::Int16},
                 {"POSICION", FieldType::Text, 8},     {"DIASEMANA", FieldType::Text, 10},
                 {"FIN", FieldType::Text, 14},         {"HASTA", FieldType::Date},
                 {"VECES", FieldType::Int16},          {"DESPLAZAR", FieldType::Text, 20},
                 {"MODO", FieldType::Text, 10},        {"AVISO", FieldType::Int16}},
      .parts = {SheetDecl{.pages = {PageDecl{.control = "?TAB:1",
                                             .caption = "Qué registra",
                                             .parts = {description,
                                                       options("CLASE", "Clase", wordsOf(kKinds),
                                                               "Lo que registra cada ocurrencia"),
                                                       options("TIPO", "Tipo", {"INGRESO", "EGRESO"},
                                                               "Ingreso o egreso (de una operación)"),
                                                       options("FORMA", "Forma de pago", formsOfPayment(),
                                                               "Forma de pago (de una operación)"),
                                                       entry("IMPORTE", "I&mporte:", "@n12.2", "Importe de cada vez"),
                                                       options("ESTIMADO", "Importe", wordsOf(kAmountKinds),
                                                               "Estimado: se pregunta el importe real"),
                                                       entry("CATEGORIA", "Ca&tegoría:", "@s30",
                                                             "Categoría de ingreso o de egreso"),
                                                       accountField("CUENTA", "C&uenta:",
                                                                    "Cuenta que mueve (de un traspaso, la de origen)"),
                                                       accountField("CUENTADESTINO", "Cuenta de d&estino:",
                                                                    "Cuenta a la que entra un traspaso"),
                                                       entry("DOCUMENTO", "Doc&umento:", "@s20",
                                                             "Documento que abona una operación; el inicio de la "
                                                             "referencia de un documento"),
                                                       entry("PERSONA", "Deudor o acreedor:", "@s30",
                                                             "Deudor o acreedor de un documento"),
                                                       spin("PLAZO", "Plazo (días):", "@n3",
                                                            "Días del documento a su vencimiento"),
                                                       StretchDecl{}}},
                                    PageDecl{.control = "?TAB:2",
                                             .caption = "Repetición",
                                             .parts = {start,
                                                       options("FRECUENCIA", "Frecuencia", wordsOf(kFrequencies),
                                                               "Cada cuántos días, semanas, meses o años"),
                                                       spin("CADA", "&Cada:", "@n3", "Cada cuántas veces la frecuencia"),
                                                       options("DIAREGLA", "Día (mensual y anual)", wordsOf(kDayRules),
                                                               "Qué día del mes"),
                                                       spin("DIA", "Día del &mes:", "@n2", "1 a 31"),
                                                       spin("MES", "Mes (anual):", "@n2", "1 a 12"),
                                                       options("POSICION", "Posición", wordsOf(kPositions),
                                                               "Qué día de la semana del mes"),
                                                       options("DIASEMANA", "Día de la semana", wordsOf(kWeekdays),
                                                               "El día de una repetición semanal o del día de la "
                                                               "semana del mes"),
                                                       options("FIN", "Termina", wordsOf(kEnds), "Cuándo termina"),
                                                       until,
                                                       spin("VECES", "&Veces:", "@n4", "Cuántas veces en total"),
                                                       options("DESPLAZAR", "Si cae en fin de semana o festivo",
                                                               wordsOf(kShifts), "Mover a un día hábil"),
                                                       options("MODO", "Modo", wordsOf(kModes),
                                                               "Registrar sola o preguntar antes"),
                                                       spin("AVISO", "Días de a&viso:", "@n3",
                                                            "Días antes en que ya aparece como pendiente"),
                                                       StretchDecl{}}}}},
                okCancelRow([](Window& w) { static_cast<TemplateForm&>(w).save(); })},
  };
}

WindowDecl pendientesWindowDecl() {
  // Besides the templates, the window opens the tables a posting of each kind reads or writes: the
  // register, transfers, catalogues, debtors and creditors, cxc and cxp, and the holidays.
  return WindowDecl{
      .procedure = "Pendientes",
      .title = kPendingTitle,
      .tables = {TableId::Programadas, TableId::Operacio, TableId::Traspasos, TableId::CuenBanc, TableId::CateIngr,
                 TableId::CateEgre, TableId::Deudores, TableId::Acree, TableId::cxc, TableId::cxp,
                 TableId::Festivos},
      .parts = {TextDecl{.control = "?STRING1",
                         .text = "Operaciones programadas que ya vencieron (o están dentro de sus días de aviso)."},
                WidgetDecl{.control = "?LISTA", .make = pendingTable, .stretch = 1},
                RowDecl{{ButtonDecl{.control = "?PUBLICAR", .caption = "&Registrar", .icon = Icon::Ok,
                                    .tip = "Registra la ocurrencia como está",
                                    .action = [](Window& w) { pending(w).post(false); }},
                         ButtonDecl{.control = "?CAMBIAR", .caption = "Cambiar y re&gistrar", .icon = Icon::Change,
                                    .tip = "Registra la ocurrencia con otra fecha o importe",
                                    .action = [](Window& w) { pending(w).post(true); }},
                         ButtonDecl{.control = "?OMITIR", .caption = "&Omitir", .icon = Icon::Delete,
                                    .tip = "La da por hecha sin registrar nada",
                                    .action = [](Window& w) { pending(w).skip(); }},
                         StretchDecl{},
                         ButtonDecl{.control = "?CLOSE", .caption = "&Volver", .icon = Icon::Close,
                                    .action = [](Window& w) { w.finish(Response::Completed); },
                                    .skipsAcceptance = true}}}},
  };
}

WindowDecl previsionWindowDecl() {
  // A blank account means all accounts together, as its tip says.
  FieldDecl account = entry("CUENTA", "C&uenta:", "@s15", "La cuenta; en blanco, todas juntas");
  account.kind = FieldKind::Lookup;
  account.lookup = accounts();
  return WindowDecl{
      .procedure = "Prevision",
      .title = "Previsión de saldos (90 días)",
      .tables = {TableId::Operacio, TableId::CuenBanc, TableId::Programadas, TableId::Festivos, TableId::cxc,
                 TableId::cxp},
      .locals = {{"CUENTA", FieldType::Text, 15}},
      .parts = {RowDecl{{account,
                         ButtonDecl{.control = "?CALCULAR", .caption = "&Calcular", .icon = Icon::Search,
                                    .tip = "Calcula la previsión de la cuenta (o de todas)",
                                    .action = [](Window& w) { static_cast<ForecastWindow&>(w).calculate(); }},
                         StretchDecl{}}},
                TextDecl{.control = "?MINIMO", .text = ""},
                WidgetDecl{.control = "?GRAFICA", .make = forecastChart, .stretch = 2},
                WidgetDecl{.control = "?LISTA", .make = forecastList, .stretch = 1},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?CLOSE", .caption = "&Volver", .icon = Icon::Close,
                                    .action = [](Window& w) { w.finish(Response::Completed); },
                                    .skipsAcceptance = true}}}},
  };
}

FormDecl festivosForm() {
  // The country code distinguishes holidays added by addNational() (ES or MX) from ones the user
  // adds, which have a blank country.
  return {.procedure = "UpdateFestivos",
          .designedCaption = "Form Festivos",
          .table = TableId::Festivos,
          .fields = {
              {.field = fes::FECHA, .prompt = "&Fecha:", .control = "?FES:FECHA", .picture = "@d6",
               .tip = "Día festivo", .required = true, .calendar = "?CALENDAR"},
              {.field = fes::NOMBRE, .prompt = "&Nombre:", .control = "?FES:NOMBRE", .picture = "@s40",
               .tip = "Nombre del festivo"},
              {.field = fes::PAIS, .prompt = "&País:", .control = "?FES:PAIS", .picture = "@s2",
               .tip = "ES o MX para los nacionales; en blanco para uno propio"},
          }};
}

ListDecl festivosList() {
  // Holidays are browsed by date, with buttons that add each country's national holidays for this
  // year and next.
  return {.procedure = "BrowseFestivos",
          .title = "Días festivos",
          .tables = {TableId::Festivos, TableId::Programadas},
          .browse = {.tip = "Días que no son hábiles para las operaciones programadas",
                     .table = TableId::Festivos,
                     .tabs = {{"Por fecha", fes::KEYFECHA}},
                     .format = "46R(1)|M*~Fecha~@d6@160L(2)|M*~Nombre~@s40@20L(2)|M*~País~@s2@",
                     .columns = {ValueSource::of(fes::FECHA), ValueSource::of(fes::NOMBRE),
                                 ValueSource::of(fes::PAIS)},
                     .searchColumns = "Fecha|@d6|FES:Fecha|Nombre|@s40|FES:Nombre|País|@s2|FES:Pais|",
                     .form = UpdateFestivos},
          .buttons = {ListButton{.control = "?ESPANA",
                                 .caption = "Festivos de &España",
                                 .tip = "Agrega los festivos nacionales de España de este año y el siguiente",
                                 .action = [](Context& c) { addNational(c, schedule::Country::Spain); },
                                 .icon = Icon::Insert},
                      ListButton{.control = "?MEXICO",
                                 .caption = "Festivos de &México",
                                 .tip = "Agrega los festivos nacionales de México de este año y el siguiente",
                                 .action = [](Context& c) { addNational(c, schedule::Country::Mexico); },
                                 .icon = Icon::Insert}}};
}

// --- entry points ---

Response BrowseProgramadas(Context& context, Request request) {
  // Runs the templates' browse for the given request.
  return ListWindow(context, programadasList()).run(request);
}

Response UpdateProgramadas(Context& context, Request request) {
  // Deletion goes through a plain record form on Programadas, with no recurrence pages; every
  // other request goes through TemplateForm.
  if (request == Request::Delete) {
    FormDecl decl{.procedure = "UpdateProgramadas", .designedCaption = "Form Programadas",
                  .table = TableId::Programadas};
    return RecordForm(context, decl).run(request);
  }
  const Response response = TemplateForm(context).run(request);
  // A new template not stored gives back the record its number was reserved in.
  if (request == Request::Insert && response != Response::Completed)
    (void)context.file(TableId::Programadas).cancelPrimed();  // a failure was told
  return response;
}

Response Pendientes(Context& context, Request request) { return PendingWindow(context).run(request); }

Response Prevision(Context& context, Request request) { return ForecastWindow(context).run(request); }

Response BrowseFestivos(Context& context, Request request) {
  return ListWindow(context, festivosList()).run(request);
}

// A holiday added, changed or removed moves the next days of the templates that shift.
Response UpdateFestivos(Context& context, Request request) {
  const Response response = RecordForm(context, festivosForm()).run(request);
  // View changes nothing, so the templates are computed again only when a holiday was actually
  // stored.
  if (response == Response::Completed && request != Request::View) (void)refreshAllTemplates(context);  // told
  return response;
}

Status postDueNow(Context& context, Date today, PostingRun& run) {
  // extendHolidays runs first; if it fails, the call ends before anything is posted.
  FIN_RETURN_IF_ERROR(extendHolidays(context, today.year()));
  return postDue(context, today, run);
}

// Example: 2 posted and 1 waiting give "Se registraron 2 operaciones programadas; 1 espera en
// Pendientes". Nothing posted with 3 waiting gives "Operaciones programadas: 3 esperan en
// Pendientes". Nothing posted and nothing waiting give an empty text.
QString runSummary(const PostingRun& run) {
  QString said;
  if (run.posted == 1) said = QStringLiteral("Se registró 1 operación programada");
  if (run.posted > 1) said = QString("Se registraron %1 operaciones programadas").arg(run.posted);
  if (!run.waiting.empty()) {
    const QString waiting = run.waiting.size() == 1 ? QStringLiteral("1 espera en Pendientes")
                                                    : QString("%1 esperan en Pendientes").arg(run.waiting.size());
    said = said.isEmpty() ? "Operaciones programadas: " + waiting : said + "; " + waiting;
  }
  return said;
}

}  // namespace fin::scheduled
