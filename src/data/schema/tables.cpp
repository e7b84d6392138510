// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/schema/tables.h"

#include <array>
#include <cctype>

namespace fin {
namespace {

// A field as the lists give it, before build() works out its offset, byte count and memo slot.
struct FieldSpec {
  std::string_view name;
  FieldType type;
  uint16_t size;
  uint8_t places;
};

// A key as the lists give it, naming one field, so each key that build() makes has a single
// component.
struct KeySpec {
  std::string_view name;
  std::string_view messageName;
  uint8_t flags;
  uint16_t field;
  bool descending;
};

// What differs from table to table besides fields and keys.
struct TableExtras {
  // extras() fills these members by position in this order, so a new member belongs at the end.
  std::string_view diskName;
  // Matched by field name in build(); a memo with no pair keeps an empty knownAs.
  std::vector<std::pair<std::string_view, std::string_view>> memoNames;  // field, name
  // Field names resolved with findField only after build() has laid out the fields.
  std::vector<std::pair<std::string_view, std::string_view>> initialValues;  // field, value
  std::vector<RelationEntry> relations;
  bool seeded = false;
  std::string_view ownerPassword{};
};

// Bytes a field takes in the fixed record. A decimal packs two digits a byte plus a sign nibble,
// so D digits take D/2+1 bytes: 9 digits take 5, 11 take 6, 1 takes 1. Memos take none, since they
// are kept beside the fixed record.
uint16_t fixedBytes(const FieldSpec& f) {
  switch (f.type) {
    case FieldType::Text:
    case FieldType::CString: return f.size;
    case FieldType::Date:
    case FieldType::Int32: return 4;
    case FieldType::Int16: return 2;
    case FieldType::Byte: return 1;
    case FieldType::Decimal: return static_cast<uint16_t>(f.size / 2 + 1);
    case FieldType::Memo: return 0;
  }
  return 0;
}

// The texts of the large tables that the lists search by a part of them
// ("*súper*"): each table's text index keeps them.
std::vector<std::string_view> searchedTexts(TableId id) {
  // Tables not named here get no text index columns; build() turns the names into field indexes.
  switch (id) {
    case TableId::Operacio: return {"CONCEPTO"};
    case TableId::cxc: return {"REFERENCIA", "DEUDOR", "NOFACTURA", "CONCEPTO"};
    case TableId::cxp: return {"REFERENCIA", "ACREEDOR", "NOFACTURA", "CONCEPTO"};
    case TableId::MovImportados: return {"CONCEPTO", "BENEFICIARIO"};
    case TableId::TextosBanco: return {"TEXTO"};
    default: return {};
  }
}

// The amounts the lists total, kept summed by the store.
std::vector<std::string_view> keptSums(TableId id) {
  // Only the operations and the two account tables keep sums; other tables get none.
  switch (id) {
    case TableId::Operacio: return {"INGRESO", "EGRESO"};
    case TableId::cxc: return {"IMPORTE", "ABONOS"};
    case TableId::cxp: return {"IMPORTE", "ABONOS"};
    default: return {};
  }
}

// The fields by whose value and month the amounts are also kept summed: the
// budgets read their categories' months, the balances their accounts'.
std::vector<std::string_view> monthGroups(TableId id) {
  // Only Operacio is grouped by month, on its two category fields and its two account fields;
  // every other table gets none.
  if (id == TableId::Operacio) return {"CATING", "CATEGR", "INGRESOCUENTA", "CUENTABANCARIAEGRESOS"};
  return {};
}

// The records whose sums are kept apart, so that the totals that leave
// them out read no record: transfers and opening balances are neither
// income nor expense.
std::vector<KeptSubset> keptSubsets(TableId id, const std::vector<FieldSpec>& fields) {
  // The FORMA index is found in the raw field list, because the definition being built has no
  // fields yet. The subset's values are the two forms of payment that are neither income nor
  // expense.
  if (id != TableId::Operacio) return {};
  uint16_t forma = 0;
  while (fields[forma].name != "FORMA") ++forma;
  return {{.name = "traspasos", .field = forma, .values = {ope::kTransferForm, ope::kOpeningForm}}};
}

// Lays the non-memo fields end to end in list order, so each offset is the sum of the earlier
// fields' bytes and recordSize is the total. Memos get offset and bytes 0 and the next memo slot.
// For Deudores: NOMBRE at 0 (40 bytes), TELEFONOS at 40, EMAIL at 70, DEBE at 130 (6 bytes), HABER
// at 136, recordSize 142; DIRECCION takes slot 0, NOTAS slot 1.
TableDef build(TableId id, std::string_view label, std::string_view prefix, std::vector<FieldSpec> fields,
               std::vector<KeySpec> keys, TableExtras extras) {
  TableDef t;
  t.id = id;
  t.label = label;
  t.prefix = prefix;
  t.diskName = extras.diskName;
  t.relations = std::move(extras.relations);
  t.seededWithOneRecord = extras.seeded;
  t.ownerPassword = extras.ownerPassword;
  uint16_t offset = 0;
  for (const FieldSpec& f : fields) {
    // Offset, memo slot and evaluator name start empty and are set below according to the field's
    // kind.
    FieldDef d{f.name, f.type, f.size, f.places, 0, fixedBytes(f), 0, {}};
    if (f.type == FieldType::Memo) {
      d.memoSlot = t.memoCount++;
      // If two pairs name the same field, the later one wins.
      for (auto& [field, name] : extras.memoNames)
        if (field == f.name) d.knownAs = name;
    } else {
      d.offset = offset;
      offset = static_cast<uint16_t>(offset + d.bytes);
    }
    t.fields.push_back(d);
  }
  t.recordSize = offset;
  for (const KeySpec& k : keys) t.keys.push_back(KeyDef{k.name, k.messageName, k.flags, {{k.field, k.descending}}});
  // These lookups must follow the fields loop, because findField searches t.fields, which is empty
  // until then.
  for (auto& [field, value] : extras.initialValues)
    t.initialValues.push_back(InitialValue{static_cast<uint16_t>(t.findField(field)), value});
  for (std::string_view name : searchedTexts(id)) t.searchedTexts.push_back(static_cast<uint16_t>(t.findField(name)));
  for (std::string_view name : keptSums(id)) t.keptSums.push_back(static_cast<uint16_t>(t.findField(name)));
  for (std::string_view name : monthGroups(id)) t.monthGroups.push_back(static_cast<uint16_t>(t.findField(name)));
  t.keptSubsets = keptSubsets(id, fields);
  return t;
}

// Turns a field list entry into a FieldSpec with its name stringised ("FECHA"); the trailing comma
// lets the expansions sit in a braced list.
#define FIN_FIELD_SPEC(name, type, size, places) FieldSpec{#name, FieldType::type, size, places},
// The key's field is the table's field_index enumerator, which resolves through the
// using-directive that FIN_BUILD_TABLE opens.
#define FIN_KEY_SPEC(name, message, flags, field, descending) \
  KeySpec{#name, message, static_cast<uint8_t>(flags), field_index::field, descending},
// Each table becomes an immediately invoked lambda, so that `using namespace ns` reaches only that
// table's field_index names. Its label is the stringised TableId name, so the SQL table name
// matches the enumerator.
#define FIN_BUILD_TABLE(ns, prefix, id, FIELDS, KEYS)                                     \
  [] {                                                                                    \
    using namespace ns;                                                                   \
    return build(TableId::id, #id, prefix, {FIELDS(FIN_FIELD_SPEC)}, {KEYS(FIN_KEY_SPEC)}, \
                 extras(TableId::id));                                                    \
  }(),

// Per-table disk name, memo names, initial values, relations, seeding and owner password, filled
// into TableExtras by position. In relations, true marks the other table as the parent. A value
// outside the enumeration gets an empty TableExtras.
TableExtras extras(TableId id) {
  using T = TableId;
  switch (id) {
    // A new operation's TIPO starts as "INGRESO" and its FORMA as "EFECTIVO"; all four of its
    // relations mark the other table as its parent.
    case T::Operacio:
      return {"kovar07.tps",
              {},
              {{"TIPO", "INGRESO"}, {"FORMA", "EFECTIVO"}},
              {{T::CateEgre, true}, {T::CateIngr, true}, {T::CuenBanc, true}, {T::Beneficiarios, true}}};
    case T::Deudores:
      return {"kovar06.tps", {{"DIRECCION", "deu:Direccion"}, {"NOTAS", "deu:Notas"}}, {}, {{T::cxc, false}}};
    case T::Acree:
      return {"kovar01.tps", {{"DIRECCION", "acr:Direccion"}, {"NOTAS", "acr:Notas"}}, {}, {{T::cxp, false}}};
    case T::cxc: return {"kovar04.tps", {}, {}, {{T::Deudores, true}}};
    case T::cxp: return {"kovar05.tps", {}, {}, {{T::Acree, true}}};
    case T::CuenBanc:
      return {"kovar03.tps",
              {{"NOTAS", "cba:Notas"}},
              {},
              {{T::Bancos, true}, {T::Operacio, false}, {T::TipoCban, true}}};
    case T::Bancos: return {"BANCOS", {{"NOTAS", "ban:Notas"}}, {}, {{T::CuenBanc, false}}};
    case T::TipoCban: return {"TIPOCBAN", {}, {}, {{T::CuenBanc, false}}};
    case T::CateIngr: return {"CATEINGR", {}, {}, {{T::Operacio, false}}};
    case T::CateEgre: return {"CATEEGRE", {}, {}, {{T::Operacio, false}}};
    case T::Beneficiarios: return {"kovar02.tps", {{"NOTAS", "ben:Notas"}}, {}, {{T::Operacio, false}}};
    // The two protected tables, each with its built-in owner password (7 and 12 characters).
    case T::configur: return {"kovar001.tps", {}, {}, {}, true, "Kvr$cfg"};
    case T::GrafIngresosCateg: return {"GRAFINGR", {}, {}, {}};
    case T::Default:
      return {"qz000021.tps",
              {},
              {{"COMBUSTIBLE", "GASOLINA"}, {"UM", "LITROS"}, {"UD", "KILOMETROS"}, {"UNIDADCARGA", "Litros"}},
              {}};
    // Lineas has an owner password like configur, but it is not seeded with a record.
    case T::Lineas: return {"LINEAS", {}, {}, {}, false, "Lin$kovar#12"};
    case T::Colorsis: return {"qz000015.tps", {}, {}, {}};
    case T::Importaciones: return {"IMPORTAC", {}, {}, {}};
    case T::MovImportados: return {"MOVIMPOR", {}, {}, {}};
    case T::Empresa: return {"EMPRESA", {}, {}, {}};
    case T::RfcTerceros: return {"RFCTERC", {}, {}, {}};
    case T::ImportFacturas: return {"IMPFACT", {}, {}, {}};
    case T::FacturasCfdi: return {"FACTCFDI", {}, {}, {}};
    case T::PagosCfdi: return {"PAGOCFDI", {}, {}, {}};
    case T::TextosBanco: return {"TEXTOBAN", {}, {}, {}};
    case T::Presupuestos: return {"PRESUPUE", {}, {{"PERIODO", "MENSUAL"}}, {}};
    case T::Traspasos: return {"TRASPASO", {}, {}, {}};
    case T::Programadas:
      return {"PROGRAMA", {}, {{"CLASE", "OPERACION"}, {"TIPO", "EGRESO"}, {"FORMA", "DEPOSITO"}, {"MODO", "AUTOMATICO"}}, {}};
    case T::Festivos: return {"FESTIVOS", {}, {}, {}};
  }
  return {};
}

// Built on the first call and kept for the run. FIN_TABLES lists the tables in TableId order, so a
// table's position in the vector is its id's value; tableDef relies on this.
const std::vector<TableDef>& definitions() {
  static const std::vector<TableDef> all = {FIN_TABLES(FIN_BUILD_TABLE)};
  return all;
}

// Each of the 28 ids appears once. The array holds kTableCount entries, so leaving an id out would
// zero-fill a slot, which would read as a second Operacio.
constexpr std::array<TableId, kTableCount> kInitialisationOrder = {
    TableId::CateEgre, TableId::CateIngr,      TableId::Bancos,   TableId::CuenBanc,
    TableId::TipoCban, TableId::Beneficiarios, TableId::Acree,    TableId::cxp,
    TableId::cxc,      TableId::Deudores,      TableId::Operacio, TableId::configur,
    TableId::Colorsis, TableId::GrafIngresosCateg, TableId::Lineas, TableId::Default,
    TableId::Importaciones, TableId::MovImportados, TableId::Empresa, TableId::RfcTerceros,
    TableId::ImportFacturas, TableId::FacturasCfdi, TableId::PagosCfdi, TableId::TextosBanco,
    TableId::Presupuestos, TableId::Traspasos, TableId::Programadas, TableId::Festivos};

// Eight parent-to-child links. Each joins the parent's name, description or number field to the
// child's text field through the child's key on that field, and none acts on change or deletion.
const std::vector<LinkDef>& linkDefinitions() {
  static const std::vector<LinkDef> all = {
      {TableId::Deudores, TableId::cxc, cxc::KEYDEUDOR, deu::NOMBRE, cxc::DEUDOR, LinkRule::NoAction, LinkRule::NoAction},
      {TableId::Acree, TableId::cxp, cxp::KEYACREEDOR, acr::NOMBRE, cxp::ACREEDOR, LinkRule::NoAction, LinkRule::NoAction},
      {TableId::Beneficiarios, TableId::Operacio, ope::KEYBENEFICIARIO, ben::NOMBRE, ope::BENEFICIARIO,
       LinkRule::NoAction, LinkRule::NoAction},
      {TableId::TipoCban, TableId::CuenBanc, cba::KEYTIPO, tcb::DESCRIPCION, cba::TIPO, LinkRule::NoAction,
       LinkRule::NoAction},
      {TableId::Bancos, TableId::CuenBanc, cba::KEYBANCO, ban::NOMBRE, cba::BANCO, LinkRule::NoAction,
       LinkRule::NoAction},
      {TableId::CuenBanc, TableId::Operacio, ope::KEYINGRESOCUENTA, cba::NUMERO, ope::INGRESOCUENTA,
       LinkRule::NoAction, LinkRule::NoAction},
      {TableId::CateIngr, TableId::Operacio, ope::KEYCATING, cin::DESCRIPCION, ope::CATING, LinkRule::NoAction,
       LinkRule::NoAction},
      {TableId::CateEgre, TableId::Operacio, ope::KEYCATEGR, ceg::DESCRIPCION, ope::CATEGR, LinkRule::NoAction,
       LinkRule::NoAction},
  };
  return all;
}

}  // namespace

// Names of different lengths are never equal. Otherwise each byte is compared after std::toupper
// on its unsigned value, which keeps the call defined for bytes above 127; only the letters the C
// library's locale knows are folded.
bool namesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Splits only at the first colon. On Operacio, "ope:Fecha" checks "ope" against the prefix "OPE"
// and then finds "Fecha" as FECHA, index 1. "cxc:FECHA" gives -1 without looking at the fields.
// The first matching field wins.
int TableDef::findField(std::string_view name) const {
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    if (!namesEqual(name.substr(0, colon), prefix)) return -1;
    name = name.substr(colon + 1);
  }
  for (size_t i = 0; i < fields.size(); ++i)
    if (namesEqual(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

// A key matches by either of its names: "keyfecha" and "ope:keyfecha" both find KEYFECHA of
// Operacio, index 1.
int TableDef::findKey(std::string_view name) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (namesEqual(keys[i].name, name) || namesEqual(keys[i].messageName, name)) return static_cast<int>(i);
  return -1;
}

// Joins the stored prefix and the field's listed name: field 1 of Operacio gives "OPE:FECHA".
std::string TableDef::qualifiedName(uint16_t field) const {
  return std::string(prefix) + ":" + std::string(fields[field].name);
}

// Indexes the vector by the id's numeric value, which matches the vector's order as explained at
// definitions().
const TableDef& tableDef(TableId id) { return definitions()[static_cast<size_t>(id)]; }

// Sizes each value as a table field: dates and 32-bit numbers take 4, 16-bit numbers 2, bytes 1,
// and texts and decimals their declared size, which build() then turns into bytes. An empty or
// repeated name (in any case), a memo, or a size of 0 makes the whole set nullopt. Example: NOMBRE
// text 8 and TOTAL decimal 4 give offsets 0 and 8 and recordSize 11.
std::optional<TableDef> valueSetDef(std::string_view prefix, std::span<const ValueDecl> values) {
  std::vector<FieldSpec> fields;
  for (const ValueDecl& v : values) {
    if (v.name.empty() || v.type == FieldType::Memo) return std::nullopt;
    for (const FieldSpec& f : fields)
      if (namesEqual(f.name, v.name)) return std::nullopt;
    const uint16_t size = v.type == FieldType::Date || v.type == FieldType::Int32 ? 4
                          : v.type == FieldType::Int16                          ? 2
                          : v.type == FieldType::Byte                           ? 1
                                                                                : v.size;
    if (size == 0) return std::nullopt;
    fields.push_back(FieldSpec{v.name, v.type, size, v.places});
  }
  // The prefix serves as both label and prefix. With no keys and default extras, and kNoTable
  // falling to the defaults of the per-table lists, the set gets no searched texts, sums, month
  // groups or subsets.
  return build(kNoTable, prefix, prefix, std::move(fields), {}, TableExtras{});
}

std::span<const TableDef> allTables() { return definitions(); }

// Tries the label and then the prefix of each table in TableId order and returns the first match:
// "ope" and "operacio" both give Operacio.
const TableDef* findTable(std::string_view name) {
  for (const TableDef& t : definitions())
    if (namesEqual(t.label, name) || namesEqual(t.prefix, name)) return &t;
  return nullptr;
}

// Spans over static storage, valid for the whole run.
std::span<const TableId> initialisationOrder() { return kInitialisationOrder; }

std::span<const LinkDef> links() { return linkDefinitions(); }

}  // namespace fin
