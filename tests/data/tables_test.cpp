// SPDX-License-Identifier: GPL-3.0-or-later
// The table definitions against the layouts, keys and names of the
// system's data documentation: every record size, field offset, field type
// and key attribute.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/access/relation.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

// One documented field: its name, its byte offset inside the fixed record, and its type written in
// the exact text that typeText produces, so the two can be compared as strings.
struct FieldLayout {
  const char* name;
  int offset;  // -1: a memo
  // Widths follow from consecutive offsets: in Operacio, INGRESO at 193 and EGRESO at 198 show
  // that a decimal 9.2 takes 5 bytes, and DEBE at 130 with HABER at 136 show that a decimal 11.2
  // takes 6.
  const char* type;
};
// One documented key with its single component field named by field name; attributes must equal
// attributesText's output word for word, including the order of its clauses.
struct KeyLayout {
  const char* name;
  const char* component;
  bool descending;
  const char* attributes;
};
// One documented table; label is what findTable is asked for, and fields and keys are listed in
// declaration order because the test compares them by position, not by name.
struct TableLayout {
  const char* label;
  const char* prefix;
  const char* file;
  // The fixed record only, with memos excluded: Deudores ends with HABER at 136 plus 6 bytes,
  // giving 142, while its two memos add nothing.
  int recordBytes;
  std::vector<FieldLayout> fields;
  std::vector<KeyLayout> keys;
};

// The reference layouts for every table, compared one by one against the schema; editing a table
// definition needs the matching edit here, including the position of each field and key. In
// configur, NOMBRE takes 60 bytes, FECHA 4 from 60, CONTRASENA 128 from 64, and INICIADO the
// single byte at 192, so the record is 193 bytes.
const std::vector<TableLayout> kDocumented = {
    {"Operacio", "OPE", "kovar07.tps", 263,
     {{"ID", 0, "int32"}, {"FECHA", 4, "date"}, {"TIPO", 8, "text 7"}, {"FORMA", 15, "text 8"}, {"CONCEPTO", 23, "text 40"}, {"CATING", 63, "text 30"}, {"CATEGR", 93, "text 30"}, {"INGRESOCUENTA", 123, "text 30"}, {"ABONOCXC", 153, "text 20"}, {"ABONOCXP", 173, "text 20"}, {"INGRESO", 193, "decimal 9.2"}, {"EGRESO", 198, "decimal 9.2"}, {"BENEFICIARIO", 203, "text 30"}, {"CUENTABANCARIAEGRESOS", 233, "text 10"}, {"COMPROBANTEGASTOS", 243, "text 10"}, {"COMPROBANTEINGRESOS", 253, "text 10"}},
     {{"KEYCUENTAEGRESOS", "CUENTABANCARIAEGRESOS", false, "duplicates, skips empty, case-insensitive"}, {"KEYFECHA", "FECHA", false, "duplicates, skips empty, case-insensitive"}, {"KEYBENEFICIARIO", "BENEFICIARIO", false, "duplicates, skips empty, case-insensitive"}, {"KEYID", "ID", false, "unique, skips empty, case-insensitive; numbered automatically"}, {"KEYCATING", "CATING", false, "duplicates, case-insensitive"}, {"KEYCATEGR", "CATEGR", false, "duplicates, case-insensitive"}, {"KEYINGRESOCUENTA", "INGRESOCUENTA", false, "duplicates, case-insensitive"}}},
    {"Deudores", "DEU", "kovar06.tps", 142,
     {{"NOMBRE", 0, "text 40"}, {"TELEFONOS", 40, "text 30"}, {"EMAIL", 70, "text 60"}, {"DEBE", 130, "decimal 11.2"}, {"HABER", 136, "decimal 11.2"}, {"DIRECCION", -1, "memo 255"}, {"NOTAS", -1, "memo 255"}},
     {{"KEYNOMBRE", "NOMBRE", false, "unique, skips empty, case-insensitive"}}},
    {"Acree", "ACR", "kovar01.tps", 142,
     {{"NOMBRE", 0, "text 40"}, {"TELEFONOS", 40, "text 30"}, {"EMAIL", 70, "text 60"}, {"DEBE", 130, "decimal 11.2"}, {"HABER", 136, "decimal 11.2"}, {"DIRECCION", -1, "memo 255"}, {"NOTAS", -1, "memo 255"}},
     {{"KEYNOMBRE", "NOMBRE", false, "unique, skips empty, case-insensitive"}}},
    {"cxc", "CXC", "kovar04.tps", 374,
     {{"REFERENCIA", 0, "text 20"}, {"DEUDOR", 20, "text 30"}, {"FECHA", 50, "date"}, {"VENCIMIENTO", 54, "date"}, {"NOFACTURA", 58, "text 10"}, {"CONCEPTO", 68, "text 40"}, {"IMPORTE", 108, "decimal 9.2"}, {"ABONOS", 113, "decimal 11.2"}, {"NOTAS", 119, "text 255"}},
     {{"KEYREFERENCIA", "REFERENCIA", false, "unique, skips empty, case-insensitive"}, {"KEYDEUDOR", "DEUDOR", false, "duplicates, case-insensitive"}, {"KEYFECHA", "FECHA", false, "duplicates, case-insensitive"}}},
    {"cxp", "CXP", "kovar05.tps", 374,
     {{"REFERENCIA", 0, "text 20"}, {"ACREEDOR", 20, "text 30"}, {"FECHA", 50, "date"}, {"VENCIMIENTO", 54, "date"}, {"NOFACTURA", 58, "text 10"}, {"CONCEPTO", 68, "text 40"}, {"IMPORTE", 108, "decimal 9.2"}, {"ABONOS", 113, "decimal 11.2"}, {"NOTAS", 119, "text 255"}},
     {{"KEYREFERENCIA", "REFERENCIA", false, "unique, skips empty, case-insensitive"}, {"KEYACREEDOR", "ACREEDOR", false, "duplicates, case-insensitive"}, {"KEYFECHA", "FECHA", false, "duplicates, case-insensitive"}}},
    {"CuenBanc", "CBA", "kovar03.tps", 87,
     {{"NUMERO", 0, "text 15"}, {"BANCO", 15, "text 30"}, {"TIPO", 45, "text 30"}, {"DEBE", 75, "decimal 11.2"}, {"HABER", 81, "decimal 11.2"}, {"NOTAS", -1, "memo 255"}},
     {{"KEYNUMERO", "NUMERO", false, "unique, skips empty, case-insensitive"}, {"KEYBANCO", "BANCO", false, "duplicates, case-insensitive"}, {"KEYTIPO", "TIPO", false, "duplicates, case-insensitive"}}},
    {"Bancos", "BAN", "BANCOS", 40,
     {{"NOMBRE", 0, "text 40"}, {"NOTAS", -1, "memo 255"}},
     {{"KEYNOMBRE", "NOMBRE", false, "unique, skips empty, case-insensitive"}}},
    {"TipoCban", "TCB", "TIPOCBAN", 30,
     {{"DESCRIPCION", 0, "text 30"}},
     {{"KEYDESCRIPCION", "DESCRIPCION", false, "unique, skips empty, case-insensitive"}}},
    {"CateIngr", "CIN", "CATEINGR", 36,
     {{"DESCRIPCION", 0, "text 30"}, {"TOTALINGRESOS", 30, "decimal 11.2"}},
     {{"KEYDESCRIPCION", "DESCRIPCION", false, "unique, skips empty, case-insensitive"}}},
    {"CateEgre", "CEG", "CATEEGRE", 36,
     {{"DESCRIPCION", 0, "text 30"}, {"TOTALEGRESOS", 30, "decimal 11.2"}},
     {{"KEYDESCRIPCION", "DESCRIPCION", false, "unique, skips empty, case-insensitive"}}},
    {"Beneficiarios", "BEN", "kovar02.tps", 40,
     {{"NOMBRE", 0, "text 40"}, {"NOTAS", -1, "memo 255"}},
     {{"KEYNOMBRE", "NOMBRE", false, "unique, skips empty, case-insensitive"}}},
    // The password is kept as its salted hash, which takes 128 characters where the password took 8.
    {"configur", "CFG", "kovar001.tps", 193,
     {{"NOMBRE", 0, "text 60"}, {"FECHA", 60, "date"}, {"CONTRASENA", 64, "text 128"}, {"INICIADO", 192, "byte"}},
     {{"KEYNOMBRE", "NOMBRE", false, "unique, skips empty, case-insensitive"}}},
    // The chart total holds a period's sum, so it is as wide as the other
    // accumulated balances: decimal 11.2, one byte more than a single amount.
    {"GrafIngresosCateg", "GIC", "GRAFINGR", 36,
     {{"CATEGORIA", 0, "text 30"}, {"TOTAL", 30, "decimal 11.2"}},
     {{"KEYTOTAL", "TOTAL", true, "duplicates, skips empty, case-insensitive"}, {"KEYCATEGORIA", "CATEGORIA", false, "unique, skips empty, case-insensitive"}}},
    {"Default", "DEF", "qz000021.tps", 294,
     {{"ID", 0, "decimal 1.0"}, {"ESTACION", 1, "text 10"}, {"COMBUSTIBLE", 11, "text 8"}, {"GASOLINA", 19, "text 20"}, {"UM", 39, "text 7"}, {"UD", 46, "text 10"}, {"UNIDADCARGA", 56, "zero-ended text 8"}, {"FECHAACTUAL", 64, "date"}, {"CCIUDAD", 68, "text 40"}, {"CZONA", 108, "zero-ended text 41"}, {"CCATEGORIA", 149, "zero-ended text 41"}, {"CLIMITECREDITO", 190, "zero-ended text 41"}, {"CPLAZO", 231, "int16"}, {"CCREDITO", 233, "decimal 7.2"}, {"CCREDITOEXCEDIDO", 237, "byte"}, {"CDESCUENTO", 238, "byte"}, {"CPAGOTARJETA", 239, "byte"}, {"CPAGOCHEQUE", 240, "byte"}, {"PFFORMAPAGO", 241, "text 40"}, {"PFCUENTABANCARIA", 281, "text 10"}, {"PORCENTAJEIMPUESTO", 291, "decimal 5.2"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive"}}},
    {"Lineas", "LIN", "LINEAS", 180,
     {{"EMPRESA", 0, "text 60"}, {"DR", 60, "text 60"}, {"CPOSTAL", 120, "text 60"}},
     {{"KEYEMPRESA", "EMPRESA", false, "unique, skips empty, case-insensitive"}}},
    {"Colorsis", "CSI", "qz000015.tps", 37,
     {{"ID", 0, "decimal 1.0"}, {"FONDOVENTANA", 1, "int32"}, {"TAB1", 5, "int32"}, {"TAB2", 9, "int32"}, {"TAB3", 13, "int32"}, {"TAB4", 17, "int32"}, {"TAB5", 21, "int32"}, {"TAB6", 25, "int32"}, {"TAB7", 29, "int32"}, {"TAB8", 33, "int32"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive"}}},
    // The import log, described in the storage documentation.
    {"Importaciones", "IMP", "IMPORTAC", 142,
     {{"ID", 0, "int32"}, {"FECHA", 4, "date"}, {"ARCHIVO", 8, "text 80"}, {"FORMATO", 88, "text 3"},
      {"CUENTA", 91, "text 15"}, {"FILAS", 106, "int32"}, {"NUEVAS", 110, "int32"}, {"DUPLICADAS", 114, "int32"},
      {"RECHAZADAS", 118, "int32"}, {"ESCRITAS", 122, "int32"}, {"DESHECHAS", 126, "int32"}, {"ESTADO", 130, "text 12"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive; numbered automatically"}}},
    {"MovImportados", "MIM", "MOVIMPOR", 317,
     {{"IMPORTACION", 0, "int32"}, {"FILA", 4, "int32"}, {"CUENTA", 8, "text 15"}, {"CLAVE", 23, "text 48"},
      {"FECHA", 71, "date"}, {"TIPO", 75, "text 7"}, {"FORMA", 82, "text 8"}, {"CONCEPTO", 90, "text 40"},
      {"IMPORTE", 130, "decimal 9.2"}, {"BENEFICIARIO", 135, "text 30"}, {"REFERENCIA", 165, "text 10"},
      {"CATEGORIA", 175, "text 30"}, {"ESTADO", 205, "text 10"}, {"MOTIVO", 215, "text 80"}, {"IMPORTAR", 295, "text 2"},
      {"OPERACION", 297, "int32"}, {"HUELLA", 301, "text 16"}},
     {{"KEYIMPORTACION", "IMPORTACION", false, "duplicates, case-insensitive"},
      {"KEYCLAVE", "CLAVE", false, "duplicates, skips empty, case-insensitive"}}},
    // The electronic invoices, described in the storage documentation.
    {"Empresa", "EMP", "EMPRESA", 73,
     {{"RFC", 0, "text 13"}, {"NOMBRE", 13, "text 60"}},
     {{"KEYRFC", "RFC", false, "duplicates, skips empty, case-insensitive"}}},
    {"RfcTerceros", "RFT", "RFCTERC", 61,
     {{"PARTE", 0, "text 8"}, {"NOMBRE", 8, "text 40"}, {"RFC", 48, "text 13"}},
     {{"KEYRFC", "RFC", false, "duplicates, skips empty, case-insensitive"},
      {"KEYNOMBRE", "NOMBRE", false, "duplicates, skips empty, case-insensitive"}}},
    {"ImportFacturas", "IFA", "IMPFACT", 141,
     {{"ID", 0, "int32"}, {"FECHA", 4, "date"}, {"ARCHIVO", 8, "text 80"}, {"RFC", 88, "text 13"},
      {"ARCHIVOS", 101, "int32"}, {"NUEVAS", 105, "int32"}, {"DUPLICADAS", 109, "int32"},
      {"RECHAZADAS", 113, "int32"}, {"DOCUMENTOS", 117, "int32"}, {"PAGOS", 121, "int32"},
      {"DESHECHAS", 125, "int32"}, {"ESTADO", 129, "text 12"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive; numbered automatically"}}},
    {"FacturasCfdi", "FAC", "FACTCFDI", 667,
     {{"IMPORTACION", 0, "int32"}, {"FILA", 4, "int32"}, {"ARCHIVO", 8, "text 80"}, {"UUID", 88, "text 36"},
      {"TIPO", 124, "text 1"}, {"FECHA", 125, "date"}, {"TABLA", 129, "text 3"}, {"REFERENCIA", 132, "text 20"},
      {"PARTE", 152, "text 30"}, {"RFC", 182, "text 13"}, {"IMPORTE", 195, "decimal 9.2"}, {"MONEDA", 200, "text 3"},
      {"IMPORTEORIGINAL", 203, "text 26"}, {"TIPOCAMBIO", 229, "text 26"}, {"METODO", 255, "text 3"},
      {"ESTADO", 258, "text 10"}, {"MOTIVO", 268, "text 160"}, {"AVISO", 428, "text 160"},
      {"IMPORTAR", 588, "text 2"}, {"XML", 590, "text 60"}, {"HUELLA", 650, "text 16"}, {"NUEVOTERCERO", 666, "byte"}},
     {{"KEYIMPORTACION", "IMPORTACION", false, "duplicates, case-insensitive"},
      {"KEYUUID", "UUID", false, "duplicates, skips empty, case-insensitive"},
      {"KEYREFERENCIA", "REFERENCIA", false, "duplicates, skips empty, case-insensitive"}}},
    {"PagosCfdi", "PCF", "PAGOCFDI", 178,
     {{"IMPORTACION", 0, "int32"}, {"UUID", 4, "text 36"}, {"CLASE", 40, "text 4"}, {"ORDEN", 44, "int32"},
      {"DOCUMENTO", 48, "text 36"}, {"TABLA", 84, "text 3"}, {"FECHA", 87, "date"}, {"IMPORTE", 91, "decimal 9.2"},
      {"FORMA", 96, "text 8"}, {"CONCEPTO", 104, "text 40"}, {"ESTADO", 144, "text 10"},
      {"APLICADAEN", 154, "int32"}, {"OPERACION", 158, "int32"}, {"HUELLA", 162, "text 16"}},
     {{"KEYUUID", "UUID", false, "duplicates, skips empty, case-insensitive"},
      {"KEYDOCUMENTO", "DOCUMENTO", false, "duplicates, skips empty, case-insensitive"},
      {"KEYIMPORTACION", "IMPORTACION", false, "duplicates, case-insensitive"},
      {"KEYAPLICADAEN", "APLICADAEN", false, "duplicates, skips empty, case-insensitive"}}},
    // The bank's whole texts of imported operations.
    {"TextosBanco", "TXB", "TEXTOBAN", 508,
     {{"OPERACION", 0, "int32"}, {"IMPORTACION", 4, "int32"}, {"TEXTO", 8, "text 500"}},
     {{"KEYOPERACION", "OPERACION", false, "duplicates, skips empty, case-insensitive"},
      {"KEYIMPORTACION", "IMPORTACION", false, "duplicates, case-insensitive"}}},
    // The budgets, described in the storage documentation.
    {"Presupuestos", "PRE", "PRESUPUE", 116,
     {{"ANIO", 0, "int16"}, {"TIPO", 2, "text 7"}, {"CATEGORIA", 9, "text 30"}, {"IDCATEGORIA", 39, "int32"},
      {"PERIODO", 43, "text 7"}, {"IMPORTE", 50, "decimal 9.2"}, {"MES01", 55, "decimal 9.2"},
      {"MES02", 60, "decimal 9.2"}, {"MES03", 65, "decimal 9.2"}, {"MES04", 70, "decimal 9.2"},
      {"MES05", 75, "decimal 9.2"}, {"MES06", 80, "decimal 9.2"}, {"MES07", 85, "decimal 9.2"},
      {"MES08", 90, "decimal 9.2"}, {"MES09", 95, "decimal 9.2"}, {"MES10", 100, "decimal 9.2"},
      {"MES11", 105, "decimal 9.2"}, {"MES12", 110, "decimal 9.2"}, {"REMANENTE", 115, "byte"}},
     {{"KEYANIO", "ANIO", false, "duplicates, case-insensitive"},
      {"KEYCATEGORIA", "CATEGORIA", false, "duplicates, skips empty, case-insensitive"}}},
    // Transfers and scheduled operations, described in the storage documentation.
    {"Traspasos", "TRA", "TRASPASO", 56,
     {{"ID", 0, "int32"}, {"EGRESO", 4, "int32"}, {"INGRESO", 8, "int32"}, {"ESTADO", 12, "text 12"},
      {"HUELLAEGRESO", 24, "text 16"}, {"HUELLAINGRESO", 40, "text 16"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive"},
      {"KEYEGRESO", "EGRESO", false, "unique, skips empty, case-insensitive"},
      {"KEYINGRESO", "INGRESO", false, "unique, skips empty, case-insensitive"},
      {"KEYESTADO", "ESTADO", false, "duplicates, skips empty, case-insensitive"}}},
    {"Programadas", "PRG", "PROGRAMA", 381,
     {{"ID", 0, "int32"}, {"DESCRIPCION", 4, "text 40"}, {"CLASE", 44, "text 9"}, {"TIPO", 53, "text 7"},
      {"FORMA", 60, "text 8"}, {"IMPORTE", 68, "decimal 9.2"}, {"ESTIMADO", 73, "byte"}, {"CATEGORIA", 74, "text 30"},
      {"CUENTA", 104, "text 15"}, {"CUENTADESTINO", 119, "text 15"}, {"DOCUMENTO", 134, "text 20"},
      {"PERSONA", 154, "text 30"}, {"PLAZO", 184, "int16"}, {"REGLA", 186, "text 120"}, {"INICIO", 306, "date"},
      {"DESPLAZAR", 310, "text 7"}, {"MODO", 317, "text 10"}, {"AVISO", 327, "int16"}, {"ULTIMA", 329, "date"},
      {"PROXIMA", 333, "date"}, {"VENCE", 337, "date"}, {"PUBLICADA", 341, "int32"}, {"ESTADO", 345, "text 12"},
      {"PENDIENTE", 357, "date"}, {"OPERACION", 361, "int32"}, {"HUELLA", 365, "text 16"}},
     {{"KEYID", "ID", false, "unique, skips empty, case-insensitive; numbered automatically"},
      {"KEYDESCRIPCION", "DESCRIPCION", false, "duplicates, case-insensitive"},
      {"KEYVENCE", "VENCE", false, "duplicates, skips empty, case-insensitive"},
      {"KEYESTADO", "ESTADO", false, "duplicates, skips empty, case-insensitive"}}},
    {"Festivos", "FES", "FESTIVOS", 46,
     {{"FECHA", 0, "date"}, {"NOMBRE", 4, "text 40"}, {"PAIS", 44, "text 2"}},
     {{"KEYFECHA", "FECHA", false, "duplicates, skips empty, case-insensitive"}}},
};

// Renders a field definition in the same text form as the reference table, so a type, size or
// precision mismatch shows as one readable string difference.
std::string typeText(const FieldDef& f) {
  switch (f.type) {
    // Text and zero-ended text differ only in wording, so a field switched between the two types
    // fails even when its size is unchanged.
    case FieldType::Text: return "text " + std::to_string(f.size);
    case FieldType::CString: return "zero-ended text " + std::to_string(f.size);
    case FieldType::Date: return "date";
    case FieldType::Int32: return "int32";
    case FieldType::Int16: return "int16";
    case FieldType::Byte: return "byte";
    // Size and places come from the definition, so size 11 with places 2 gives "decimal 11.2".
    case FieldType::Decimal: return "decimal " + std::to_string(f.size) + "." + std::to_string(f.places);
    case FieldType::Memo: return "memo " + std::to_string(f.size);
  }
  // A type value that no case handles gives "?", which matches no documented type, so the
  // comparison fails instead of passing silently.
  return "?";
}

// Builds the attribute text in a fixed order of uniqueness, then skips empty, then
// case-insensitive, then automatic numbering after a semicolon. A unique, auto-numbered key that
// skips empty and ignores case gives "unique, skips empty, case-insensitive; numbered
// automatically"; a key with duplicates that does not skip empty gives "duplicates,
// case-insensitive".
std::string attributesText(const KeyDef& k) {
  std::string s = k.unique() ? "unique" : "duplicates";
  if (k.skipsEmpty()) s += ", skips empty";
  if (k.caseInsensitive()) s += ", case-insensitive";
  if (k.autoNumbered()) s += "; numbered automatically";
  return s;
}

// Checks each documented table's prefix, disk name, record size, fields and keys against the
// definitions the program uses.
TEST(Tables, EveryLayoutMatchesTheDocumentation) {
  // Equal counts, together with finding every documented label below, mean a table defined without
  // a documented layout fails the test.
  ASSERT_EQ(allTables().size(), kDocumented.size());
  for (const TableLayout& doc : kDocumented) {
    // Each failure message then names the table, and the nested traces add the field or key, so a
    // mismatch deep in the loops can be located.
    SCOPED_TRACE(doc.label);
    const TableDef* t = findTable(doc.label);
    // An assert rather than an expect, because the checks below dereference t.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->prefix, doc.prefix);
    EXPECT_EQ(t->diskName, doc.file);
    // Compared with recordBytes, which counts only fixed fields, so memos must not be counted in
    // recordSize.
    EXPECT_EQ(t->recordSize, doc.recordBytes);
    // Must stop on a count mismatch, since the loop indexes t->fields with the documented index.
    ASSERT_EQ(t->fields.size(), doc.fields.size());
    int memoBytes = 0;
    for (size_t i = 0; i < doc.fields.size(); ++i) {
      const FieldDef& f = t->fields[i];
      SCOPED_TRACE(doc.fields[i].name);
      EXPECT_EQ(f.name, doc.fields[i].name);
      EXPECT_EQ(typeText(f), doc.fields[i].type);
      // A negative documented offset marks a memo: the definition must say so, and its offset is
      // not compared because a memo has no place in the record.
      if (doc.fields[i].offset < 0) {
        EXPECT_TRUE(f.isMemo());
        // Sums the bytes the memo definitions claim, so that any memo reporting a width inside the
        // record is caught below.
        memoBytes += f.bytes;
      } else {
        EXPECT_EQ(f.offset, doc.fields[i].offset);
      }
    }
    // Seven memos are documented, and each must report zero bytes, otherwise the record size and
    // offsets would not add up.
    EXPECT_EQ(memoBytes, 0) << "memos live outside the fixed record";
    // Stops on a key count mismatch because the loop indexes t->keys with the documented index.
    ASSERT_EQ(t->keys.size(), doc.keys.size());
    for (size_t i = 0; i < doc.keys.size(); ++i) {
      const KeyDef& k = t->keys[i];
      SCOPED_TRACE(doc.keys[i].name);
      EXPECT_EQ(k.name, doc.keys[i].name);
      // Every documented key has exactly one component; the assert also guards the components[0]
      // accesses that follow.
      ASSERT_EQ(k.components.size(), 1u);
      // The component holds a field index, which t->field resolves to the field definition so that
      // its name can be compared with the documented component.
      EXPECT_EQ(t->field(k.components[0].field).name, doc.keys[i].component);
      // Only GrafIngresosCateg's KEYTOTAL is documented as descending; every other key must be
      // ascending.
      EXPECT_EQ(k.components[0].descending, doc.keys[i].descending);
      // Uniqueness, skipping empty values, case handling and automatic numbering are all checked
      // together through one string.
      EXPECT_EQ(attributesText(k), doc.keys[i].attributes);
    }
  }
}

// Checks the key names used in messages, which differ from the key names checked above in case and
// in prefix case, and are compared exactly.
TEST(Tables, KeysCarryTheNamesTheMessagesShowInDeclarationOrder) {
  // Covers only the sixteen tables listed in the order array below; keys of the tables after
  // Colorsis in the reference list are not checked here.
  const std::vector<std::string> expected = {
      "OPE:KeyCuentaEgresos", "OPE:KeyFecha", "OPE:KeyBeneficiario", "OPE:KeyId", "OPE:KeyCatIng",
      "OPE:KeyCatEgr", "OPE:KeyIngresoCuenta", "deu:KeyNombre", "cxc:KeyReferencia", "cxc:KeyDeudor",
      "cxc:KeyFecha", "cxp:KeyReferencia", "cxp:KeyAcreedor", "cxp:KeyFecha", "acr:KeyNombre",
      "ben:KeyNombre", "tcb:KeyDescripcion", "cba:KeyNumero", "cba:KeyBanco", "cba:KeyTipo",
      "ban:KeyNombre", "cin:KeyDescripcion", "ceg:KeyDescripcion", "cfg:KeyNombre", "csi:KeyId",
      "gic:KeyTotal", "gic:KeyCategoria", "LIN:KeyEmpresa", "def:Keyid"};
  // The documentation lists them grouped by table in this order.
  const TableId order[] = {TableId::Operacio, TableId::Deudores, TableId::cxc, TableId::cxp,
                           TableId::Acree, TableId::Beneficiarios, TableId::TipoCban, TableId::CuenBanc,
                           TableId::Bancos, TableId::CateIngr, TableId::CateEgre, TableId::configur,
                           TableId::Colorsis, TableId::GrafIngresosCateg, TableId::Lineas, TableId::Default};
  // Built by walking the tables in the documented order and each table's keys in declaration
  // order, so either order changing in the schema breaks the comparison.
  std::vector<std::string> actual;
  for (TableId t : order)
    for (const KeyDef& k : tableDef(t).keys) actual.emplace_back(k.messageName);
  EXPECT_EQ(actual, expected);
  // Looking the key up directly through its constant must give the same name as the walk above.
  EXPECT_EQ(keyDef(ope::KEYID).messageName, "OPE:KeyId");
  // Agrees with the "numbered automatically" attribute documented for Operacio's KEYID.
  EXPECT_TRUE(keyDef(ope::KEYID).autoNumbered());
}

// Checks three things: which fields are memos, the default values a new record receives, and which
// tables start with one record.
TEST(Tables, MemosInitialValuesAndSeeding) {
  // Collected in the order of allTables and its fields, by each memo's knownAs name rather than
  // its field name.
  std::vector<std::string> memos;
  for (const TableDef& t : allTables())
    for (const FieldDef& f : t.fields)
      if (f.isMemo()) memos.emplace_back(f.knownAs);
  // The seven names match the seven fields with offset -1 in the reference table: two each in
  // Deudores and Acree, and one each in CuenBanc, Bancos and Beneficiarios.
  EXPECT_EQ(memos, (std::vector<std::string>{"deu:Direccion", "deu:Notas", "acr:Direccion", "acr:Notas", "cba:Notas",
                                             "ban:Notas", "ben:Notas"}));

  // A fresh record for the table; applyInitialValues fills in the defaults, which the text
  // accessor then reads back.
  Record op(TableId::Operacio);
  op.applyInitialValues();
  EXPECT_EQ(op.text(ope::TIPO), "INGRESO");
  EXPECT_EQ(op.text(ope::FORMA), "EFECTIVO");
  // Default's UNIDADCARGA is zero-ended text, and its initial value is compared in mixed case,
  // unlike the upper-case values of the other fields.
  Record def(TableId::Default);
  def.applyInitialValues();
  EXPECT_EQ(def.text(def::COMBUSTIBLE), "GASOLINA");
  EXPECT_EQ(def.text(def::UM), "LITROS");
  EXPECT_EQ(def.text(def::UD), "KILOMETROS");
  EXPECT_EQ(def.text(def::UNIDADCARGA), "Litros");
  // configur is the only table seeded with one record; the label after << names any table that
  // breaks this.
  for (const TableDef& t : allTables()) EXPECT_EQ(t.seededWithOneRecord, t.id == TableId::configur) << t.label;
}

// Checks the order in which tables are initialised, and the shape of every parent-child link.
TEST(Tables, InitialisationOrderAndLinks) {
  std::vector<std::string> order;
  // Each table's label is used so that the expected order reads as names; the list names each of
  // the 28 documented tables once.
  for (TableId id : initialisationOrder()) order.emplace_back(tableDef(id).label);
  EXPECT_EQ(order, (std::vector<std::string>{"CateEgre", "CateIngr", "Bancos", "CuenBanc", "TipoCban", "Beneficiarios",
                                             "Acree", "cxp", "cxc", "Deudores", "Operacio", "configur", "Colorsis",
                                             "GrafIngresosCateg", "Lineas", "Default", "Importaciones",
                                             "MovImportados", "Empresa", "RfcTerceros", "ImportFacturas",
                                             "FacturasCfdi", "PagosCfdi", "TextosBanco", "Presupuestos",
                                             "Traspasos", "Programadas", "Festivos"}));
  // Exactly eight links are defined; adding or removing one must update this count.
  ASSERT_EQ(links().size(), 8u);
  for (const LinkDef& l : links()) {
    // The child key must belong to the child table, otherwise the key lookups of the link would
    // search the wrong file.
    EXPECT_EQ(l.childKey.table, l.child);
    // The child key's first component must be the field the link joins on, so the key can find a
    // parent's children.
    EXPECT_EQ(keyDef(l.childKey).components[0].field, l.childField.index);
    // Both rules are NoAction for every link, so changing or deleting a parent neither cascades to
    // its children nor is blocked by them.
    EXPECT_EQ(l.onChange, LinkRule::NoAction);
    EXPECT_EQ(l.onDelete, LinkRule::NoAction);
    // Every link appears in both tables' relation lists with the right roles.
    const auto& parentRel = tableDef(l.parent).relations;
    // Each side's relation list must hold the other table with the matching role flag, otherwise a
    // link known to only one table would be missed from that side.
    const auto& childRel = tableDef(l.child).relations;
    EXPECT_TRUE(std::any_of(parentRel.begin(), parentRel.end(),
                            [&](const RelationEntry& e) { return e.other == l.child && !e.otherIsParent; }));
    EXPECT_TRUE(std::any_of(childRel.begin(), childRel.end(),
                            [&](const RelationEntry& e) { return e.other == l.parent && e.otherIsParent; }));
  }
}

// Checks that the tables linked to one another form one group, and that opening a group only
// counts uses without touching the disk.
TEST(Tables, RelationGroupsOpenTogether) {
  // An empty temporary directory, so the check below that no data file exists cannot be affected
  // by earlier runs.
  test::TempDir dir;
  test::RecordedContext ctx(dir.path());
  // Takes the vector by value and sorts the copy, so the groups are compared as sets, regardless
  // of the order group returns.
  auto sorted = [](std::vector<TableId> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<TableId> operacioGroup = {TableId::Operacio, TableId::CateEgre, TableId::CateIngr,
                                              TableId::CuenBanc, TableId::Bancos, TableId::TipoCban,
                                              TableId::Beneficiarios};
  // Starting from Operacio, the group reaches all seven tables joined to it.
  EXPECT_EQ(sorted(ctx.relation(TableId::Operacio).group()), sorted(operacioGroup));
  // Starting from Bancos gives the same group, so the group does not depend on which member it is
  // asked from.
  EXPECT_EQ(sorted(ctx.relation(TableId::Bancos).group()), sorted(operacioGroup));
  // Deudores and cxc form their own group, apart from the Operacio group.
  EXPECT_EQ(sorted(ctx.relation(TableId::Deudores).group()), sorted({TableId::Deudores, TableId::cxc}));
  // cxp and Acree form their own group as well.
  EXPECT_EQ(sorted(ctx.relation(TableId::cxp).group()), sorted({TableId::cxp, TableId::Acree}));
  // Tables without links are groups of themselves; with one element each, no sorting is needed.
  for (TableId alone : {TableId::configur, TableId::Colorsis, TableId::GrafIngresosCateg, TableId::Lineas,
                        TableId::Default})
    EXPECT_EQ(ctx.relation(alone).group(), std::vector<TableId>{alone});

  // Opening visits each table of the group once; nothing is opened physically yet.
  ctx.relation(TableId::Operacio).open();
  // Opening the relation raised each member's use count by exactly one, and did not open any
  // member physically yet.
  for (TableId t : operacioGroup) {
    EXPECT_EQ(ctx.file(t).useCount(), 1) << tableDef(t).label;
    EXPECT_FALSE(ctx.file(t).isPhysicallyOpen());
  }
  // A table outside the group keeps a use count of zero.
  EXPECT_EQ(ctx.file(TableId::Deudores).useCount(), 0);
  // Operacio's disk file has not been created in the directory, so no file was opened on disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "kovar07.tps"));
  // Closing the relation must bring every count back to zero, so each open must be paired with a
  // close for the counts to balance.
  ctx.relation(TableId::Operacio).close();
  for (TableId t : operacioGroup) EXPECT_EQ(ctx.file(t).useCount(), 0);
}

}  // namespace
}  // namespace fin
