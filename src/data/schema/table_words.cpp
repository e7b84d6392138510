// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/schema/table_words.h"

#include "data/schema/tables.h"

namespace fin {

// Maps each TableId to the phrase, with its article, that messages put inside a sentence. The
// switch names all 28 tables, so the return after it is reached only by a value outside the
// enumeration, such as kNoTable.
std::string_view dataName(TableId table) {
  switch (table) {
    case TableId::Operacio: return "el registro de operaciones";
    case TableId::Deudores: return "la lista de deudores";
    case TableId::Acree: return "la lista de acreedores";
    case TableId::cxc: return "las cuentas por cobrar";
    case TableId::cxp: return "las cuentas por pagar";
    case TableId::CuenBanc: return "las cuentas bancarias";
    case TableId::Bancos: return "la lista de bancos";
    case TableId::TipoCban: return "los tipos de cuenta bancaria";
    case TableId::CateIngr: return "las categorías de ingresos";
    case TableId::CateEgre: return "las categorías de egresos";
    case TableId::Beneficiarios: return "la lista de beneficiarios";
    case TableId::configur: return "la configuración (su nombre y su contraseña)";
    case TableId::GrafIngresosCateg: return "los datos de las gráficas por categoría";
    case TableId::Default: return "los valores predeterminados";
    case TableId::Lineas: return "los datos de su empresa";
    case TableId::Colorsis: return "los colores del programa";
    case TableId::Importaciones: return "la lista de extractos importados";
    case TableId::MovImportados: return "los movimientos de los extractos importados";
    case TableId::Empresa: return "los datos fiscales de su empresa (su RFC)";
    case TableId::RfcTerceros: return "los RFC de sus clientes y proveedores";
    case TableId::ImportFacturas: return "la lista de facturas electrónicas importadas";
    case TableId::FacturasCfdi: return "las facturas electrónicas importadas";
    case TableId::PagosCfdi: return "los pagos de las facturas electrónicas";
    case TableId::TextosBanco: return "los textos del banco de las operaciones importadas";
    case TableId::Presupuestos: return "los presupuestos";
    case TableId::Traspasos: return "los traspasos entre sus cuentas";
    case TableId::Programadas: return "las operaciones programadas";
    case TableId::Festivos: return "los días festivos";
  }
  return "una tabla";
}

// Builds the subject by putting "de" before the phrase, except that a phrase starting with "el "
// drops that article and takes "del". For Operacio, "el registro de operaciones" becomes "el
// archivo del registro de operaciones (kovar07.tps)", while "las cuentas por cobrar" keeps its
// article after "de". The file name comes from the table's definition, so the table must have one.
std::string dataWithFile(TableId table) {
  const std::string_view name = dataName(table);
  // "de el" is always "del" in Spanish.
  const std::string of = name.starts_with("el ") ? "del " + std::string(name.substr(3)) : "de " + std::string(name);
  return "el archivo " + of + " (" + std::string(tableDef(table).diskName) + ")";
}

// Raises only an ASCII lower-case first letter. An empty text, or one that starts with anything
// else (a capital, a digit, an accented letter), comes back unchanged.
std::string capitalized(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace fin
