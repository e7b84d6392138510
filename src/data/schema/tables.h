// SPDX-License-Identifier: GPL-3.0-or-later
// Folder data/: the store and everything that is plain C++ about records:
// tables, codecs, the SQLite store, messages, the criterion evaluator, long
// jobs. It includes only the C++ library, SQLite and libsodium: no other
// folder and no Qt.
//
// The tables of the system, as data: the sixteen the register was built
// with, the two of the import log, the five of the electronic invoices,
// the bank's whole texts, the budgets, and those of transfers and scheduled
// operations.
//
// Each table's fields and keys are listed once, in the lists below; the
// lists produce both the definitions (tables.cpp) and the constants that the
// rest of the program names them by: fields `ope::FECHA`, keys
// `ope::KEYFECHA`. A field list entry is (name, type, size, places): size is
// the characters of a text, the digits of a decimal and the bytes of a
// number. A key list entry is (name, message name, attributes, field,
// descending).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "data/schema/schema.h"

// clang-format off
#define FIN_FIELDS_OPERACIO(X) \
  X(ID, Int32, 4, 0) \
  X(FECHA, Date, 4, 0) \
  X(TIPO, Text, 7, 0) \
  X(FORMA, Text, 8, 0) \
  X(CONCEPTO, Text, 40, 0) \
  X(CATING, Text, 30, 0) \
  X(CATEGR, Text, 30, 0) \
  X(INGRESOCUENTA, Text, 30, 0) \
  X(ABONOCXC, Text, 20, 0) \
  X(ABONOCXP, Text, 20, 0) \
  X(INGRESO, Decimal, 9, 2) \
  X(EGRESO, Decimal, 9, 2) \
  X(BENEFICIARIO, Text, 30, 0) \
  X(CUENTABANCARIAEGRESOS, Text, 10, 0) \
  X(COMPROBANTEGASTOS, Text, 10, 0) \
  X(COMPROBANTEINGRESOS, Text, 10, 0)
#define FIN_KEYS_OPERACIO(X) \
  X(KEYCUENTAEGRESOS, "OPE:KeyCuentaEgresos", kDuplicates | kSkipEmpty | kNoCase, CUENTABANCARIAEGRESOS, false) \
  X(KEYFECHA, "OPE:KeyFecha", kDuplicates | kSkipEmpty | kNoCase, FECHA, false) \
  X(KEYBENEFICIARIO, "OPE:KeyBeneficiario", kDuplicates | kSkipEmpty | kNoCase, BENEFICIARIO, false) \
  X(KEYID, "OPE:KeyId", kUnique | kSkipEmpty | kNoCase | kAutoNumber, ID, false) \
  X(KEYCATING, "OPE:KeyCatIng", kDuplicates | kNoCase, CATING, false) \
  X(KEYCATEGR, "OPE:KeyCatEgr", kDuplicates | kNoCase, CATEGR, false) \
  X(KEYINGRESOCUENTA, "OPE:KeyIngresoCuenta", kDuplicates | kNoCase, INGRESOCUENTA, false)

#define FIN_FIELDS_DEUDORES(X) \
  X(NOMBRE, Text, 40, 0) \
  X(TELEFONOS, Text, 30, 0) \
  X(EMAIL, Text, 60, 0) \
  X(DEBE, Decimal, 11, 2) \
  X(HABER, Decimal, 11, 2) \
  X(DIRECCION, Memo, 255, 0) \
  X(NOTAS, Memo, 255, 0)
#define FIN_KEYS_DEUDORES(X) \
  X(KEYNOMBRE, "deu:KeyNombre", kUnique | kSkipEmpty | kNoCase, NOMBRE, false)

#define FIN_FIELDS_ACREE(X) FIN_FIELDS_DEUDORES(X)
#define FIN_KEYS_ACREE(X) \
  X(KEYNOMBRE, "acr:KeyNombre", kUnique | kSkipEmpty | kNoCase, NOMBRE, false)

#define FIN_FIELDS_CXC(X) \
  X(REFERENCIA, Text, 20, 0) \
  X(DEUDOR, Text, 30, 0) \
  X(FECHA, Date, 4, 0) \
  X(VENCIMIENTO, Date, 4, 0) \
  X(NOFACTURA, Text, 10, 0) \
  X(CONCEPTO, Text, 40, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(ABONOS, Decimal, 11, 2) \
  X(NOTAS, Text, 255, 0)
#define FIN_KEYS_CXC(X) \
  X(KEYREFERENCIA, "cxc:KeyReferencia", kUnique | kSkipEmpty | kNoCase, REFERENCIA, false) \
  X(KEYDEUDOR, "cxc:KeyDeudor", kDuplicates | kNoCase, DEUDOR, false) \
  X(KEYFECHA, "cxc:KeyFecha", kDuplicates | kNoCase, FECHA, false)

#define FIN_FIELDS_CXP(X) \
  X(REFERENCIA, Text, 20, 0) \
  X(ACREEDOR, Text, 30, 0) \
  X(FECHA, Date, 4, 0) \
  X(VENCIMIENTO, Date, 4, 0) \
  X(NOFACTURA, Text, 10, 0) \
  X(CONCEPTO, Text, 40, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(ABONOS, Decimal, 11, 2) \
  X(NOTAS, Text, 255, 0)
#define FIN_KEYS_CXP(X) \
  X(KEYREFERENCIA, "cxp:KeyReferencia", kUnique | kSkipEmpty | kNoCase, REFERENCIA, false) \
  X(KEYACREEDOR, "cxp:KeyAcreedor", kDuplicates | kNoCase, ACREEDOR, false) \
  X(KEYFECHA, "cxp:KeyFecha", kDuplicates | kNoCase, FECHA, false)

#define FIN_FIELDS_CUENBANC(X) \
  X(NUMERO, Text, 15, 0) \
  X(BANCO, Text, 30, 0) \
  X(TIPO, Text, 30, 0) \
  X(DEBE, Decimal, 11, 2) \
  X(HABER, Decimal, 11, 2) \
  X(NOTAS, Memo, 255, 0)
#define FIN_KEYS_CUENBANC(X) \
  X(KEYNUMERO, "cba:KeyNumero", kUnique | kSkipEmpty | kNoCase, NUMERO, false) \
  X(KEYBANCO, "cba:KeyBanco", kDuplicates | kNoCase, BANCO, false) \
  X(KEYTIPO, "cba:KeyTipo", kDuplicates | kNoCase, TIPO, false)

#define FIN_FIELDS_BANCOS(X) \
  X(NOMBRE, Text, 40, 0) \
  X(NOTAS, Memo, 255, 0)
#define FIN_KEYS_BANCOS(X) \
  X(KEYNOMBRE, "ban:KeyNombre", kUnique | kSkipEmpty | kNoCase, NOMBRE, false)

#define FIN_FIELDS_TIPOCBAN(X) \
  X(DESCRIPCION, Text, 30, 0)
#define FIN_KEYS_TIPOCBAN(X) \
  X(KEYDESCRIPCION, "tcb:KeyDescripcion", kUnique | kSkipEmpty | kNoCase, DESCRIPCION, false)

#define FIN_FIELDS_CATEINGR(X) \
  X(DESCRIPCION, Text, 30, 0) \
  X(TOTALINGRESOS, Decimal, 11, 2)
#define FIN_KEYS_CATEINGR(X) \
  X(KEYDESCRIPCION, "cin:KeyDescripcion", kUnique | kSkipEmpty | kNoCase, DESCRIPCION, false)

#define FIN_FIELDS_CATEEGRE(X) \
  X(DESCRIPCION, Text, 30, 0) \
  X(TOTALEGRESOS, Decimal, 11, 2)
#define FIN_KEYS_CATEEGRE(X) \
  X(KEYDESCRIPCION, "ceg:KeyDescripcion", kUnique | kSkipEmpty | kNoCase, DESCRIPCION, false)

#define FIN_FIELDS_BENEFICIARIOS(X) \
  X(NOMBRE, Text, 40, 0) \
  X(NOTAS, Memo, 255, 0)
#define FIN_KEYS_BENEFICIARIOS(X) \
  X(KEYNOMBRE, "ben:KeyNombre", kUnique | kSkipEmpty | kNoCase, NOMBRE, false)

// CONTRASENA holds the password's salted hash (app/password.h), never the
// password: 128 characters hold the hash text of an eight-character password.
#define FIN_FIELDS_CONFIGUR(X) \
  X(NOMBRE, Text, 60, 0) \
  X(FECHA, Date, 4, 0) \
  X(CONTRASENA, Text, 128, 0) \
  X(INICIADO, Byte, 1, 0)
#define FIN_KEYS_CONFIGUR(X) \
  X(KEYNOMBRE, "cfg:KeyNombre", kUnique | kSkipEmpty | kNoCase, NOMBRE, false)

// TOTAL accumulates a period's amounts, so it takes the width of the other
// accumulated balances (11.2) rather than that of a single amount (9.2).
#define FIN_FIELDS_GRAFINGRESOSCATEG(X) \
  X(CATEGORIA, Text, 30, 0) \
  X(TOTAL, Decimal, 11, 2)
#define FIN_KEYS_GRAFINGRESOSCATEG(X) \
  X(KEYTOTAL, "gic:KeyTotal", kDuplicates | kSkipEmpty | kNoCase, TOTAL, true) \
  X(KEYCATEGORIA, "gic:KeyCategoria", kUnique | kSkipEmpty | kNoCase, CATEGORIA, false)

#define FIN_FIELDS_DEFAULT(X) \
  X(ID, Decimal, 1, 0) \
  X(ESTACION, Text, 10, 0) \
  X(COMBUSTIBLE, Text, 8, 0) \
  X(GASOLINA, Text, 20, 0) \
  X(UM, Text, 7, 0) \
  X(UD, Text, 10, 0) \
  X(UNIDADCARGA, CString, 8, 0) \
  X(FECHAACTUAL, Date, 4, 0) \
  X(CCIUDAD, Text, 40, 0) \
  X(CZONA, CString, 41, 0) \
  X(CCATEGORIA, CString, 41, 0) \
  X(CLIMITECREDITO, CString, 41, 0) \
  X(CPLAZO, Int16, 2, 0) \
  X(CCREDITO, Decimal, 7, 2) \
  X(CCREDITOEXCEDIDO, Byte, 1, 0) \
  X(CDESCUENTO, Byte, 1, 0) \
  X(CPAGOTARJETA, Byte, 1, 0) \
  X(CPAGOCHEQUE, Byte, 1, 0) \
  X(PFFORMAPAGO, Text, 40, 0) \
  X(PFCUENTABANCARIA, Text, 10, 0) \
  X(PORCENTAJEIMPUESTO, Decimal, 5, 2)
#define FIN_KEYS_DEFAULT(X) \
  X(KEYID, "def:Keyid", kUnique | kSkipEmpty | kNoCase, ID, false)

#define FIN_FIELDS_LINEAS(X) \
  X(EMPRESA, Text, 60, 0) \
  X(DR, Text, 60, 0) \
  X(CPOSTAL, Text, 60, 0)
#define FIN_KEYS_LINEAS(X) \
  X(KEYEMPRESA, "LIN:KeyEmpresa", kUnique | kSkipEmpty | kNoCase, EMPRESA, false)

#define FIN_FIELDS_COLORSIS(X) \
  X(ID, Decimal, 1, 0) \
  X(FONDOVENTANA, Int32, 4, 0) \
  X(TAB1, Int32, 4, 0) \
  X(TAB2, Int32, 4, 0) \
  X(TAB3, Int32, 4, 0) \
  X(TAB4, Int32, 4, 0) \
  X(TAB5, Int32, 4, 0) \
  X(TAB6, Int32, 4, 0) \
  X(TAB7, Int32, 4, 0) \
  X(TAB8, Int32, 4, 0)
#define FIN_KEYS_COLORSIS(X) \
  X(KEYID, "csi:KeyId", kUnique | kSkipEmpty | kNoCase, ID, false)

// The log of bank statement imports: one record per import, and one per
// transaction it saw (whether written, a duplicate or refused), so that an
// import can be taken back and a second import of the same transactions is
// known. Tables of their own, beside the sixteen the register was built with.
#define FIN_FIELDS_IMPORTACIONES(X) \
  X(ID, Int32, 4, 0) \
  X(FECHA, Date, 4, 0) \
  X(ARCHIVO, Text, 80, 0) \
  X(FORMATO, Text, 3, 0) \
  X(CUENTA, Text, 15, 0) \
  X(FILAS, Int32, 4, 0) \
  X(NUEVAS, Int32, 4, 0) \
  X(DUPLICADAS, Int32, 4, 0) \
  X(RECHAZADAS, Int32, 4, 0) \
  X(ESCRITAS, Int32, 4, 0) \
  X(DESHECHAS, Int32, 4, 0) \
  X(ESTADO, Text, 12, 0)
#define FIN_KEYS_IMPORTACIONES(X) \
  X(KEYID, "IMP:KeyId", kUnique | kSkipEmpty | kNoCase | kAutoNumber, ID, false)

#define FIN_FIELDS_MOVIMPORTADOS(X) \
  X(IMPORTACION, Int32, 4, 0) \
  X(FILA, Int32, 4, 0) \
  X(CUENTA, Text, 15, 0) \
  X(CLAVE, Text, 48, 0) \
  X(FECHA, Date, 4, 0) \
  X(TIPO, Text, 7, 0) \
  X(FORMA, Text, 8, 0) \
  X(CONCEPTO, Text, 40, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(BENEFICIARIO, Text, 30, 0) \
  X(REFERENCIA, Text, 10, 0) \
  X(CATEGORIA, Text, 30, 0) \
  X(ESTADO, Text, 10, 0) \
  X(MOTIVO, Text, 80, 0) \
  X(IMPORTAR, Text, 2, 0) \
  X(OPERACION, Int32, 4, 0) \
  X(HUELLA, Text, 16, 0)
#define FIN_KEYS_MOVIMPORTADOS(X) \
  X(KEYIMPORTACION, "MIM:KeyImportacion", kDuplicates | kNoCase, IMPORTACION, false) \
  X(KEYCLAVE, "MIM:KeyClave", kDuplicates | kSkipEmpty | kNoCase, CLAVE, false)

// The electronic invoices (CFDI) brought into the books: the business's own
// RFC, the RFC of each debtor and creditor, the log of invoice imports with
// one record per file each import saw (which is also where every imported
// CFDI's UUID lives, beside the document it became), and the payments the
// invoices, receipts of payments and credit notes make (applied, or waiting
// for the invoice they pay). Tables of their own, beside the others.
#define FIN_FIELDS_EMPRESA(X) \
  X(RFC, Text, 13, 0) \
  X(NOMBRE, Text, 60, 0)
#define FIN_KEYS_EMPRESA(X) \
  X(KEYRFC, "EMP:KeyRfc", kDuplicates | kSkipEmpty | kNoCase, RFC, false)

#define FIN_FIELDS_RFCTERCEROS(X) \
  X(PARTE, Text, 8, 0) \
  X(NOMBRE, Text, 40, 0) \
  X(RFC, Text, 13, 0)
#define FIN_KEYS_RFCTERCEROS(X) \
  X(KEYRFC, "RFT:KeyRfc", kDuplicates | kSkipEmpty | kNoCase, RFC, false) \
  X(KEYNOMBRE, "RFT:KeyNombre", kDuplicates | kSkipEmpty | kNoCase, NOMBRE, false)

#define FIN_FIELDS_IMPORTFACTURAS(X) \
  X(ID, Int32, 4, 0) \
  X(FECHA, Date, 4, 0) \
  X(ARCHIVO, Text, 80, 0) \
  X(RFC, Text, 13, 0) \
  X(ARCHIVOS, Int32, 4, 0) \
  X(NUEVAS, Int32, 4, 0) \
  X(DUPLICADAS, Int32, 4, 0) \
  X(RECHAZADAS, Int32, 4, 0) \
  X(DOCUMENTOS, Int32, 4, 0) \
  X(PAGOS, Int32, 4, 0) \
  X(DESHECHAS, Int32, 4, 0) \
  X(ESTADO, Text, 12, 0)
#define FIN_KEYS_IMPORTFACTURAS(X) \
  X(KEYID, "IFA:KeyId", kUnique | kSkipEmpty | kNoCase | kAutoNumber, ID, false)

#define FIN_FIELDS_FACTURASCFDI(X) \
  X(IMPORTACION, Int32, 4, 0) \
  X(FILA, Int32, 4, 0) \
  X(ARCHIVO, Text, 80, 0) \
  X(UUID, Text, 36, 0) \
  X(TIPO, Text, 1, 0) \
  X(FECHA, Date, 4, 0) \
  X(TABLA, Text, 3, 0) \
  X(REFERENCIA, Text, 20, 0) \
  X(PARTE, Text, 30, 0) \
  X(RFC, Text, 13, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(MONEDA, Text, 3, 0) \
  X(IMPORTEORIGINAL, Text, 26, 0) \
  X(TIPOCAMBIO, Text, 26, 0) \
  X(METODO, Text, 3, 0) \
  X(ESTADO, Text, 10, 0) \
  X(MOTIVO, Text, 160, 0) \
  X(AVISO, Text, 160, 0) \
  X(IMPORTAR, Text, 2, 0) \
  X(XML, Text, 60, 0) \
  X(HUELLA, Text, 16, 0) \
  X(NUEVOTERCERO, Byte, 1, 0)
#define FIN_KEYS_FACTURASCFDI(X) \
  X(KEYIMPORTACION, "FAC:KeyImportacion", kDuplicates | kNoCase, IMPORTACION, false) \
  X(KEYUUID, "FAC:KeyUuid", kDuplicates | kSkipEmpty | kNoCase, UUID, false) \
  X(KEYREFERENCIA, "FAC:KeyReferencia", kDuplicates | kSkipEmpty | kNoCase, REFERENCIA, false)

#define FIN_FIELDS_PAGOSCFDI(X) \
  X(IMPORTACION, Int32, 4, 0) \
  X(UUID, Text, 36, 0) \
  X(CLASE, Text, 4, 0) \
  X(ORDEN, Int32, 4, 0) \
  X(DOCUMENTO, Text, 36, 0) \
  X(TABLA, Text, 3, 0) \
  X(FECHA, Date, 4, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(FORMA, Text, 8, 0) \
  X(CONCEPTO, Text, 40, 0) \
  X(ESTADO, Text, 10, 0) \
  X(APLICADAEN, Int32, 4, 0) \
  X(OPERACION, Int32, 4, 0) \
  X(HUELLA, Text, 16, 0)
#define FIN_KEYS_PAGOSCFDI(X) \
  X(KEYUUID, "PCF:KeyUuid", kDuplicates | kSkipEmpty | kNoCase, UUID, false) \
  X(KEYDOCUMENTO, "PCF:KeyDocumento", kDuplicates | kSkipEmpty | kNoCase, DOCUMENTO, false) \
  X(KEYIMPORTACION, "PCF:KeyImportacion", kDuplicates | kNoCase, IMPORTACION, false) \
  X(KEYAPLICADAEN, "PCF:KeyAplicadaEn", kDuplicates | kSkipEmpty | kNoCase, APLICADAEN, false)

// The whole text the bank gave for an imported operation (OPE:CONCEPTO
// holds its first 40 characters): one record per operation an import wrote,
// in the same import, taken out with it by "Deshacer". A table of its own,
// so that the register's table stays as it was built.
#define FIN_FIELDS_TEXTOSBANCO(X) \
  X(OPERACION, Int32, 4, 0) \
  X(IMPORTACION, Int32, 4, 0) \
  X(TEXTO, Text, 500, 0)
#define FIN_KEYS_TEXTOSBANCO(X) \
  X(KEYOPERACION, "TXB:KeyOperacion", kDuplicates | kSkipEmpty | kNoCase, OPERACION, false) \
  X(KEYIMPORTACION, "TXB:KeyImportacion", kDuplicates | kNoCase, IMPORTACION, false)

// The budgets: one record per category and year, its plan of each month
// (the same amount every month, one per month, or one for the year) and
// whether what a month leaves unspent passes to the next (data/rules/budget.h).
#define FIN_FIELDS_PRESUPUESTOS(X) \
  X(ANIO, Int16, 2, 0) \
  X(TIPO, Text, 7, 0) \
  X(CATEGORIA, Text, 30, 0) \
  X(IDCATEGORIA, Int32, 4, 0) \
  X(PERIODO, Text, 7, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(MES01, Decimal, 9, 2) \
  X(MES02, Decimal, 9, 2) \
  X(MES03, Decimal, 9, 2) \
  X(MES04, Decimal, 9, 2) \
  X(MES05, Decimal, 9, 2) \
  X(MES06, Decimal, 9, 2) \
  X(MES07, Decimal, 9, 2) \
  X(MES08, Decimal, 9, 2) \
  X(MES09, Decimal, 9, 2) \
  X(MES10, Decimal, 9, 2) \
  X(MES11, Decimal, 9, 2) \
  X(MES12, Decimal, 9, 2) \
  X(REMANENTE, Byte, 1, 0)
#define FIN_KEYS_PRESUPUESTOS(X) \
  X(KEYANIO, "PRE:KeyAnio", kDuplicates | kNoCase, ANIO, false) \
  X(KEYCATEGORIA, "PRE:KeyCategoria", kDuplicates | kSkipEmpty | kNoCase, CATEGORIA, false)

// Transfers between the user's own accounts: one record per pair of
// operations (the expense from one account, the income into the other) that
// make one transfer, so that a change or deletion of either reaches both.
// ESTADO is blank once the pair is settled; a write, a link or a deletion in
// progress marks it, with the fingerprints the settling of a program that
// ended half-way compares (data/rules/transfers.h).
#define FIN_FIELDS_TRASPASOS(X) \
  X(ID, Int32, 4, 0) \
  X(EGRESO, Int32, 4, 0) \
  X(INGRESO, Int32, 4, 0) \
  X(ESTADO, Text, 12, 0) \
  X(HUELLAEGRESO, Text, 16, 0) \
  X(HUELLAINGRESO, Text, 16, 0)
#define FIN_KEYS_TRASPASOS(X) \
  X(KEYID, "TRA:KeyId", kUnique | kSkipEmpty | kNoCase, ID, false) \
  X(KEYEGRESO, "TRA:KeyEgreso", kUnique | kSkipEmpty | kNoCase, EGRESO, false) \
  X(KEYINGRESO, "TRA:KeyIngreso", kUnique | kSkipEmpty | kNoCase, INGRESO, false) \
  X(KEYESTADO, "TRA:KeyEstado", kDuplicates | kSkipEmpty | kNoCase, ESTADO, false)

// Scheduled operations: one record per template (an operation, a transfer
// or a receivable or payable document that repeats), its recurrence as an
// RFC 5545 RRULE with its start, its shift to business days, its notice
// days, the nominal day of the last occurrence posted, and the next posting
// day kept so that a check at start expands only what is due. ESTADO,
// PENDIENTE, OPERACION and HUELLA mark an occurrence being posted
// (scheduled/posting.h).
#define FIN_FIELDS_PROGRAMADAS(X) \
  X(ID, Int32, 4, 0) \
  X(DESCRIPCION, Text, 40, 0) \
  X(CLASE, Text, 9, 0) \
  X(TIPO, Text, 7, 0) \
  X(FORMA, Text, 8, 0) \
  X(IMPORTE, Decimal, 9, 2) \
  X(ESTIMADO, Byte, 1, 0) \
  X(CATEGORIA, Text, 30, 0) \
  X(CUENTA, Text, 15, 0) \
  X(CUENTADESTINO, Text, 15, 0) \
  X(DOCUMENTO, Text, 20, 0) \
  X(PERSONA, Text, 30, 0) \
  X(PLAZO, Int16, 2, 0) \
  X(REGLA, Text, 120, 0) \
  X(INICIO, Date, 4, 0) \
  X(DESPLAZAR, Text, 7, 0) \
  X(MODO, Text, 10, 0) \
  X(AVISO, Int16, 2, 0) \
  X(ULTIMA, Date, 4, 0) \
  X(PROXIMA, Date, 4, 0) \
  X(VENCE, Date, 4, 0) \
  X(PUBLICADA, Int32, 4, 0) \
  X(ESTADO, Text, 12, 0) \
  X(PENDIENTE, Date, 4, 0) \
  X(OPERACION, Int32, 4, 0) \
  X(HUELLA, Text, 16, 0)
#define FIN_KEYS_PROGRAMADAS(X) \
  X(KEYID, "PRG:KeyId", kUnique | kSkipEmpty | kNoCase | kAutoNumber, ID, false) \
  X(KEYDESCRIPCION, "PRG:KeyDescripcion", kDuplicates | kNoCase, DESCRIPCION, false) \
  X(KEYVENCE, "PRG:KeyVence", kDuplicates | kSkipEmpty | kNoCase, VENCE, false) \
  X(KEYESTADO, "PRG:KeyEstado", kDuplicates | kSkipEmpty | kNoCase, ESTADO, false)

// The holidays the shift of scheduled operations to business days avoids:
// the national ones of Spain or Mexico (PAIS "ES", "MX") as the program
// fills them, and the user's own (PAIS blank).
#define FIN_FIELDS_FESTIVOS(X) \
  X(FECHA, Date, 4, 0) \
  X(NOMBRE, Text, 40, 0) \
  X(PAIS, Text, 2, 0)
#define FIN_KEYS_FESTIVOS(X) \
  X(KEYFECHA, "FES:KeyFecha", kDuplicates | kSkipEmpty | kNoCase, FECHA, false)

// (namespace, prefix, TableId, field list, key list)
#define FIN_TABLES(T) \
  T(ope, "OPE", Operacio, FIN_FIELDS_OPERACIO, FIN_KEYS_OPERACIO) \
  T(deu, "DEU", Deudores, FIN_FIELDS_DEUDORES, FIN_KEYS_DEUDORES) \
  T(acr, "ACR", Acree, FIN_FIELDS_ACREE, FIN_KEYS_ACREE) \
  T(cxc, "CXC", cxc, FIN_FIELDS_CXC, FIN_KEYS_CXC) \
  T(cxp, "CXP", cxp, FIN_FIELDS_CXP, FIN_KEYS_CXP) \
  T(cba, "CBA", CuenBanc, FIN_FIELDS_CUENBANC, FIN_KEYS_CUENBANC) \
  T(ban, "BAN", Bancos, FIN_FIELDS_BANCOS, FIN_KEYS_BANCOS) \
  T(tcb, "TCB", TipoCban, FIN_FIELDS_TIPOCBAN, FIN_KEYS_TIPOCBAN) \
  T(cin, "CIN", CateIngr, FIN_FIELDS_CATEINGR, FIN_KEYS_CATEINGR) \
  T(ceg, "CEG", CateEgre, FIN_FIELDS_CATEEGRE, FIN_KEYS_CATEEGRE) \
  T(ben, "BEN", Beneficiarios, FIN_FIELDS_BENEFICIARIOS, FIN_KEYS_BENEFICIARIOS) \
  T(cfg, "CFG", configur, FIN_FIELDS_CONFIGUR, FIN_KEYS_CONFIGUR) \
  T(gic, "GIC", GrafIngresosCateg, FIN_FIELDS_GRAFINGRESOSCATEG, FIN_KEYS_GRAFINGRESOSCATEG) \
  T(def, "DEF", Default, FIN_FIELDS_DEFAULT, FIN_KEYS_DEFAULT) \
  T(lin, "LIN", Lineas, FIN_FIELDS_LINEAS, FIN_KEYS_LINEAS) \
  T(csi, "CSI", Colorsis, FIN_FIELDS_COLORSIS, FIN_KEYS_COLORSIS) \
  T(imp, "IMP", Importaciones, FIN_FIELDS_IMPORTACIONES, FIN_KEYS_IMPORTACIONES) \
  T(mim, "MIM", MovImportados, FIN_FIELDS_MOVIMPORTADOS, FIN_KEYS_MOVIMPORTADOS) \
  T(emp, "EMP", Empresa, FIN_FIELDS_EMPRESA, FIN_KEYS_EMPRESA) \
  T(rft, "RFT", RfcTerceros, FIN_FIELDS_RFCTERCEROS, FIN_KEYS_RFCTERCEROS) \
  T(ifa, "IFA", ImportFacturas, FIN_FIELDS_IMPORTFACTURAS, FIN_KEYS_IMPORTFACTURAS) \
  T(fac, "FAC", FacturasCfdi, FIN_FIELDS_FACTURASCFDI, FIN_KEYS_FACTURASCFDI) \
  T(pcf, "PCF", PagosCfdi, FIN_FIELDS_PAGOSCFDI, FIN_KEYS_PAGOSCFDI) \
  T(txb, "TXB", TextosBanco, FIN_FIELDS_TEXTOSBANCO, FIN_KEYS_TEXTOSBANCO) \
  T(pre, "PRE", Presupuestos, FIN_FIELDS_PRESUPUESTOS, FIN_KEYS_PRESUPUESTOS) \
  T(tra, "TRA", Traspasos, FIN_FIELDS_TRASPASOS, FIN_KEYS_TRASPASOS) \
  T(prg, "PRG", Programadas, FIN_FIELDS_PROGRAMADAS, FIN_KEYS_PROGRAMADAS) \
  T(fes, "FES", Festivos, FIN_FIELDS_FESTIVOS, FIN_KEYS_FESTIVOS)
// clang-format on

#define FIN_FIELD_INDEX(name, type, size, places) name,
#define FIN_FIELD_CONSTANT(name, type, size, places) \
  inline constexpr ::fin::FieldId name{kTable, field_index::name};
#define FIN_KEY_INDEX(name, message, flags, field, descending) name,
#define FIN_KEY_CONSTANT(name, message, flags, field, descending) \
  inline constexpr ::fin::KeyId name{kTable, key_index::name};
#define FIN_TABLE_CONSTANTS(ns, prefix, id, FIELDS, KEYS)                     \
  namespace ns {                                                      \
  inline constexpr ::fin::TableId kTable = ::fin::TableId::id;        \
  namespace field_index {                                             \
  enum : uint16_t { FIELDS(FIN_FIELD_INDEX) };                        \
  }                                                                   \
  namespace key_index {                                               \
  enum : uint16_t { KEYS(FIN_KEY_INDEX) };                            \
  }                                                                   \
  FIELDS(FIN_FIELD_CONSTANT)                                          \
  KEYS(FIN_KEY_CONSTANT)                                              \
  }

namespace fin {

FIN_TABLES(FIN_TABLE_CONSTANTS)

// The definition of a table; valid for the whole run of the program.
const TableDef& tableDef(TableId id);
// All of them, in TableId order.
std::span<const TableDef> allTables();
// The table whose label (or prefix) is `name`, in any letter case; nullptr if none.
const TableDef* findTable(std::string_view name);
// The order in which the relation objects are initialised at start-up.
std::span<const TableId> initialisationOrder();
// The links between tables on which the relations are built.
std::span<const LinkDef> links();

inline const FieldDef& fieldDef(FieldId f) { return tableDef(f.table).field(f.index); }

// A value of a value set: a window's LOC: value or a process-wide GLO: value,
// typed as a field is ("text 8", "decimal 4.0", "date").
struct ValueDecl {
  std::string_view name;  // "NOMBRE" (a literal: the definition keeps the view)
  FieldType type;
  uint16_t size = 0;  // characters of a text, digits of a decimal (dates and numbers: 0)
  uint8_t places = 0;
};

// The definition of a set of values laid out as a record of its own (no
// file, no keys; its id is kNoTable), so that the windows show and read
// these values exactly as they do a table's fields. Empty names, duplicate
// names and memos are refused: nullopt.
std::optional<TableDef> valueSetDef(std::string_view prefix, std::span<const ValueDecl> values);
inline const KeyDef& keyDef(KeyId k) { return tableDef(k.table).key(k.index); }

// The values the operation form offers for an operation's type and form of
// payment; the form stores the chosen text as it is.
namespace ope {
inline constexpr std::array<std::string_view, 2> kTipos{"INGRESO", "EGRESO"};
inline constexpr std::array<std::string_view, 4> kFormas{"EFECTIVO", "CHEQUE", "DEPOSITO", "TC"};
// The forms of payment that mark what is neither income nor expense: each
// half of a transfer between the user's own accounts, and an account's
// opening balance. Totals of income and expense leave them out; an
// account's balance and register count them.
inline constexpr std::string_view kTransferForm = "TRASPASO";
inline constexpr std::string_view kOpeningForm = "APERTURA";
}  // namespace ope

}  // namespace fin
