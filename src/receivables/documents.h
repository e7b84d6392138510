// SPDX-License-Identifier: GPL-3.0-or-later
// Folder receivables/: the documents owed by debtors and to creditors. It may
// include the folders up to masterdata/ (its forms look up debtors and
// creditors).
//
// Receivable and payable documents are twins: a list with three tabs, header
// sorting, the balance of every document and three totals, and a document
// form with the debtor's or creditor's drop-down and two calendars. This is
// the one builder of both; cxc.cpp and cxp.cpp declare what is their own.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::receivables {

// The fields and keys of a document table (cxc and cxp have one layout).
struct DocumentFields {
  FieldId referencia, party, fecha, vencimiento, nofactura, concepto, importe, abonos, notas;
  KeyId keyReferencia, keyParty, keyFecha;
};

// What one kind of document declares of its own.
struct DocumentKind {
  TableId table;
  TableId partyTable;  // Deudores or Acree, opened with the list
  DocumentFields f;
  QString prefix;  // "CXC": the controls are named after the fields
  // the list
  std::string listProcedure;
  QString title, listTip;
  std::string format;         // the list format, as the window writes it
  std::string searchColumns;  // the column list of the search window
  std::array<QString, 3> tabs;  // by reference, by debtor or creditor, by date
  QString printTip;
  std::function<void(Context&)> print;
  QString sumaImporteTip, sumaAbonosTip, sumaSaldosTip;  // the totals' tips
  // the form
  std::string formProcedure;
  QString formCaption;
  QString partyPrompt, partyControl, partyTip;  // "&Deudor:", "?CXC:DEUDOR"
  ui::LookupDecl party;  // the debtors' or creditors' drop-down
  QString fechaTip, calendarTip, nofacturaTip, conceptoTip, importeTip;
  bool dateRequired;
  bool notes;  // the form edits the notes too
  ui::Procedure form;
};

ui::ListDecl documentList(const DocumentKind& kind);
ui::FormDecl documentForm(const DocumentKind& kind);

}  // namespace fin::receivables
