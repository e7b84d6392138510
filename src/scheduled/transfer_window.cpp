// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/transfer_window.h"

#include "data/rules/account_naming.h"
#include "data/rules/transfers.h"
#include "data/schema/tables.h"
#include "masterdata/cuenbanc.h"
#include "ui/globals.h"
#include "ui/picture.h"
#include "ui/platform.h"

namespace fin::scheduled {

using namespace fin::ui;

namespace {

constexpr const char* kTitle = "Traspaso entre cuentas";

LookupDecl accounts() {
  return {.table = TableId::CuenBanc,
          .key = cba::KEYNUMERO,
          .listField = cba::NUMERO,
          .format = "60L(2)|M~Número~@s15@",
          .columns = {ValueSource::of(cba::NUMERO)},
          .form = masterdata::UpdateCuenBanc};
}

// What the form edits when it changes a pair already written.
struct Editing {
  transfers::Link link;
  Record expense{TableId::Operacio};
  Record income{TableId::Operacio};
};

class TransferForm : public Window {
 public:
  TransferForm(Context& context, std::optional<Editing> editing)
      : Window(context, traspasoWindowDecl()), editing_(std::move(editing)) {}

  void save() {
    storeValues();
    const transfers::TransferValues values = valuesShown();
    Status s = transfers::checkValues(context(), values);
    if (s) {
      if (editing_) {
        s = transfers::changeTransfer(context(), editing_->link, editing_->expense, editing_->income, values);
      } else {
        transfers::Link link;
        s = transfers::writeTransfer(context(), values, link);
      }
    }
    if (s) {
      finish(Response::Completed);
      return;
    }
    if (s.code() == Code::Invalid) messages().tell(kTitle, s.errorText(), MessageIcon::Exclamation);
    // Any other failure has been told by the store; the form stays open either way.
  }

 protected:
  void opened() override {
    if (editing_) {
      show(transfers::valuesOf(editing_->expense, editing_->income, accountNumbers(context())));
    } else {
      local("FECHA").setDate(globals().fecha);
      showValues();
    }
    Window::opened();
  }

 private:
  transfers::TransferValues valuesShown() {
    return {.date = local("FECHA").date(),
            .amount = local("IMPORTE").number(),
            .description = local("CONCEPTO").text(),
            .fromAccount = local("DESDE").text(),
            .toAccount = local("HACIA").text()};
  }

  void show(const transfers::TransferValues& v) {
    local("FECHA").setDate(v.date);
    (void)local("IMPORTE").setNumber(v.amount);
    // Read from the register, where they fit the same widths.
    (void)local("CONCEPTO").setText(v.description);
    (void)local("DESDE").setText(v.fromAccount);
    (void)local("HACIA").setText(v.toAccount);
    showValues();
  }

  std::optional<Editing> editing_;
};

constexpr int kLinkDays = 7;

// The operations that could make one transfer with `op`, near its date.
Status counterparts(Context& context, const Record& op, std::vector<Record>& out) {
  const Date day = op.date(ope::FECHA);
  Record from(TableId::Operacio);
  from.clear();
  from.setDate(ope::FECHA, Date::fromDayCount(day.dayCount() - kLinkDays));
  Record scratch(TableId::Operacio);
  return context.file(TableId::Operacio).reader().scanFromValues(
      ope::KEYFECHA, Direction::Forward, from, scratch, [&](const Record& r, int64_t) {
        if (r.date(ope::FECHA).dayCount() > day.dayCount() + kLinkDays) return false;
        if (r.integer(ope::ID) != op.integer(ope::ID) && !transfers::isTransferHalf(r) &&
            transfers::whyNotAPair(op, r).empty())
          out.push_back(r);
        return true;
      });
}

QString describe(const Record& r) {
  const bool income = r.text(ope::TIPO) == "INGRESO";
  const std::string amount = Picture::parse("@n-14.2")->formatNumber(r.decimal(income ? ope::INGRESO : ope::EGRESO), 2);
  return QString::fromStdString(Picture::parse("@d6")->formatDate(r.date(ope::FECHA)) + "  " + r.text(ope::TIPO) +
                                "  " + (income ? r.text(ope::INGRESOCUENTA) : r.text(ope::CUENTABANCARIAEGRESOS)) +
                                "  " + amount + "  " + r.text(ope::CONCEPTO));
}

}  // namespace

Response LinkAsTransfer(Context& context, int64_t recno) {
  constexpr const char* kLinkTitle = "Enlazar como traspaso";
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos});
  Record selected(TableId::Operacio);
  if (!context.file(TableId::Operacio).reader().read(recno, selected)) return Response::Cancelled;  // told
  if (transfers::isTransferHalf(selected)) {
    context.messages().tell(kLinkTitle, "La operación ya es parte de un traspaso.", MessageIcon::Information);
    return Response::Cancelled;
  }
  std::vector<Record> candidates;
  if (!counterparts(context, selected, candidates)) return Response::Cancelled;  // told
  if (candidates.empty()) {
    context.messages().tell(kLinkTitle,
                            "Ninguna operación puede ser la otra mitad de este traspaso: hace falta " +
                                std::string(selected.text(ope::TIPO) == "INGRESO" ? "un egreso" : "un ingreso") +
                                " del mismo importe, de otra cuenta, a no más de " + std::to_string(kLinkDays) +
                                " días.",
                            MessageIcon::Information);
    return Response::Cancelled;
  }
  QStringList items;
  for (const Record& r : candidates) items << describe(r);
  const std::optional<int> chosen = platform().itemChooser->chooseItem(
      callerWindow(), kLinkTitle, "La otra mitad de «" + describe(selected) + "»:", items, 0);
  if (!chosen) return Response::Cancelled;
  transfers::Link link;
  const Status s = transfers::linkAsTransfer(context, selected.integer(ope::ID),
                                             candidates[static_cast<size_t>(*chosen)].integer(ope::ID), link);
  if (!s && s.code() == Code::Invalid) context.messages().tell(kLinkTitle, s.errorText(), MessageIcon::Exclamation);
  return s ? Response::Completed : Response::Cancelled;
}

WindowDecl traspasoWindowDecl() {
  auto account = [](const char* name, const char* prompt, const char* tip) {
    return FieldDecl{.field = local(name), .prompt = prompt, .control = QString("?LOC:") + name, .picture = "@s15",
                     .tip = tip, .required = true, .kind = FieldKind::Lookup, .lookup = accounts()};
  };
  return WindowDecl{
      .procedure = "UpdateTraspaso",
      .title = kTitle,
      .tables = {TableId::Operacio, TableId::Traspasos, TableId::CuenBanc},
      .locals = {{"DESDE", FieldType::Text, 15},
                 {"HACIA", FieldType::Text, 15},
                 {"FECHA", FieldType::Date},
                 {"IMPORTE", FieldType::Decimal, 11, 2},
                 {"CONCEPTO", FieldType::Text, 40}},
      .parts = {GroupDecl{.control = "?GROUP1",
                          .title = "Traspaso (ni ingreso ni egreso)",
                          .parts = {account("DESDE", "&Desde la cuenta:", "Cuenta de la que sale el dinero"),
                                    account("HACIA", "&A la cuenta:", "Cuenta a la que entra el dinero"),
                                    FieldDecl{.field = local("FECHA"), .prompt = "&Fecha:", .control = "?LOC:FECHA",
                                              .picture = "@d6", .tip = "Fecha del traspaso", .required = true,
                                              .calendar = "?CALENDAR"},
                                    FieldDecl{.field = local("IMPORTE"), .prompt = "&Importe:",
                                              .control = "?LOC:IMPORTE", .picture = "@n14.2",
                                              .tip = "Importe que pasa de una cuenta a la otra", .required = true},
                                    FieldDecl{.field = local("CONCEPTO"), .prompt = "&Concepto:",
                                              .control = "?LOC:CONCEPTO", .picture = "@s40",
                                              .tip = "Concepto de las dos operaciones"}}},
                okCancelRow([](Window& w) { static_cast<TransferForm&>(w).save(); })},
  };
}

Response UpdateTraspaso(Context& context, Request request) {
  TransferForm form(context, std::nullopt);
  return form.run(request == Request::None ? Request::Insert : request);
}

std::optional<Response> UpdateOperacioHalf(Context& context, Request request) {
  if (request != Request::Change && request != Request::Delete) return std::nullopt;
  const Record current = context.buffer(TableId::Operacio);
  if (!transfers::isTransferHalf(current)) return std::nullopt;
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos});
  std::optional<transfers::Link> link;
  if (!transfers::findLinkOf(context, current.integer(ope::ID), link) || !link) return std::nullopt;
  if (request == Request::Delete) {
    if (context.messages().question(kTitle,
                                    "Esta operación es la mitad de un traspaso entre cuentas: se borrarán sus dos "
                                    "operaciones, el egreso y el ingreso. ¿Desea borrar el traspaso?",
                                    kYes | kNo, kNo) != kYes)
      return Response::Cancelled;
    const Status s = transfers::deleteTransfer(context, *link);
    if (!s && s.code() == Code::Invalid) context.messages().tell(kTitle, s.errorText(), MessageIcon::Exclamation);
    return s ? Response::Completed : Response::Cancelled;
  }
  Editing editing{.link = *link};
  int64_t recno = 0;
  if (!transfers::readOperation(context, link->expenseId, editing.expense, recno) ||
      !transfers::readOperation(context, link->incomeId, editing.income, recno)) {
    context.messages().tell(kTitle, "No se encontraron las dos operaciones del traspaso.", MessageIcon::Exclamation);
    return Response::Cancelled;
  }
  TransferForm form(context, std::move(editing));
  return form.run(Request::Change);
}

}  // namespace fin::scheduled
