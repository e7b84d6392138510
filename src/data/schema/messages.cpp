// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/schema/messages.h"

#include <array>

namespace fin {
namespace {

// Short aliases for the message kinds, so that each entry of kTable can name its kind in one
// letter.
constexpr MessageKind Q = MessageKind::Question;
constexpr MessageKind P = MessageKind::ProgramError;
constexpr MessageKind F = MessageKind::FatalError;
constexpr MessageKind I = MessageKind::Information;

// Entries 44 to 47 (and 55 to 70, 80 to 88 and 110 to 117, beyond the table's end) are our own: the table's entries of those numbers belonged
// to facilities the program does not have, and the program needs words for
// what it does with a damaged file and with its backups. They name the data
// in the user's words and say what to do; the store's own words for a
// damage go to the log (data/event_log.h), never into a box. Entry 54, beyond
// the table's end, is ours too: a rebuild of derived amounts that stored
// nothing. Entries 52 and 53
// belong to such a facility (a report writer); nothing raises them, and
// their texts are our own too.
constexpr MessageEntry kTable[] = {
    {1, I, "Error de Retribución",
     "Error: (%ErrorText) al intentar acceder al registro de tabla %File .  Regresando a ventana previa."},
    {2, I, "Acceso Denegado",
     "No pudo obtener acceso de escritura en Tabla %File"},
    {3, Q, "Registro Agregado",
     "Refistro agregado al archivo. ¿ Desea agregar otro ?"},
    {4, I, "Error en Agregar",
     "Un error fue experimentado durante la creación del registro. Error: %ErrorText."},
    {5, I, "¿Agregar nuevo registro?",
     "Registro no encontrado, ¿desea agregar una nuevo?"},
    {6, I, "Error de Acceso",
     "El Archivo %File no puede ser cerrado.  Error: %ErrorText."},
    {7, I, "Registro no fue Actualizado",
     "El registro puede haber sido fue modificado por otra estación."},
    {8, I, "Registro no Actualizado",
     "Este registro fue modificado por otra estación. Los cambios serán mostrados ahora. Use el botón Ditto or Ctrl+' para restaurar sus cambios."},
    {9, I, "Error al traer el Regisro",
     "Este registro fue modificado por otra estación. Los cambios serán mostrados ahora.|Error: (%ErrorText) "},
    {10, Q, "Cambios no seran Realizados!",
     "¿Desea Ud.cancelar?"},
    {11, Q, "Confirmar Borrado",
     "¿ Está seguro que desea eliminar el registro seleccionado?"},
    {12, F, "Error en creación de Tabla",
     "Error: (%ErrorText) creando %File."},
    {13, I, "Registro no fue Borrado",
     "Un error (%ErrorText) fue experimentado al borrar del Archivo %File ."},
    {14, I, "Pedido Inválido",
     "Esta Ficha no puede ser usada para Borrar un registro"},
    {15, I, "Error Clave Duplicada",
     "Agregar este registro crea una clave duplicada para la clave: %Message"},
    {16, I, "Error en Contenido de campo",
     "El valor de %Field debe existir en tabla %Message."},
    {17, I, "Error en Valor",
     "El valor del campo %Field debe estar en esta lista : %Message."},
    {18, I, "Error de Rango",
     "El valor de %Field debe ser entre %Message."},
    {19, I, "Error en Rango",
     "El valor de %Field debe ser menor que %Message."},
    {20, I, "Error de Rango",
     "El valor de %Field debe ser mayor que %Message."},
    {21, I, "Error Carga Archivo",
     "Archivo %File no pudo cargarse.  Error: %ErrorText."},
    {22, F, "WMF Error",
     "La lectura del siguiente registro de %File ha fallado."},
    {23, I, "Pedido Inválido",
     "Esta Ficha no puede ser usada para insertar un registro"},
    {24, I, "Transacción Cancelada",
     "Error: (%ErrorText) al intentar enmarcar una transacción sobre tabla %File."},
    {25, I, "No hay Registros",
     "No se encontraron registros disponibles para procesar."},
    {26, F, "Error de Acceso",
     "Archivo (%File) no pudo ser abierto.  Error: %ErrorText."},
    {27, I, "Procedimiento no definido",
     "El Procedimiento %Message no fue definido."},
    {28, I, "Registro no fue Actualizado",
     "Un error (%ErrorText) fue experimentado al realizar cambios en el archivo %File."},
    {29, F, "Clave no fue reconstruida",
     "Error: (%ErrorText) reparando clave para tabla: %File."},
    {30, I, "Clave Inválida",
     "%File : Clave inválida. Clave debe ser reconstruida."},
    {31, I, "Registro NO leido",
     "Un registro bloqueado por otra terminal fue encontrado al leer de tabla %File ."},
    {33, I, "Error de Integridad Referencial (Borrado)",
     "Este registro esta siendo referenciado desde la tabla %File. Este registro no puede ser eliminado mientras exista esta referencia."},
    {34, I, "Error de Integridad Referencial (Actualización)",
     "Este registro esta siendo referenciado desde la tabla %File. Los campo(s) linkeado(s) fueron configurados para que no permitan el cambio (RESTRICT en DCT) y serán vueltos a su valor original."},
    {35, Q, "Error AutoNumeración",
     "Los intentos para numerar automaticamente han fallado. Error: %ErrorText. ¿ Intentar nuevamente?"},
    {36, Q, "Error en Borrar Registro",
     "Un error fue experimentado al borrar el registro. ¿Desea intentar borrar nuevamente?"},
    {37, Q, "Error al Actualizar",
     "Un error se ha producido al grabar el registro. ¿Desea intentar grabarlo nuevamente?"},
    {38, Q, "Guardar Registro",
     "¿ Desea guardar los cambios?"},
    {39, Q, "Comienzo de Archivo",
     "El comienzo del archivo fue encontrado. ¿ Desea comenzar nuevamente desde el final del archivo?"},
    {40, Q, "Error Fin de Archivo",
     "El fin de Archivo fue encontrado . ¿ Desea comenzar nuevamente desde el comienzo ?"},
    {41, I, "Pedido Inválido",
     "Esta Ficha no puede ser usada para Actualizar un registro"},
    {42, P, "Error de Uso",
     "Se ha intentado utilizar la tabla (%File) antes de estar ABIERTA"},
    {43, I, "Error al Abrir Vista",
     "Error: (%ErrorText) al intentar abrir la vista (VIEW) actual. Filtros y Rangos serán ignorados."},
    // What a repair did, told once when it is done: %Message names the file by
    // its data ("El archivo del registro de operaciones (kovar07.tps)", always
    // masculine and singular), %File is where the damaged file was kept as it was.
    {44, I, "Archivo Reparado",
     "%Message tenía dañados sus índices (lo que ordena, busca y suma sus registros), y se rehicieron a partir "
     "de los registros: no se perdió ninguno. No tiene que hacer nada.|El archivo tal como estaba quedó "
     "guardado en %File; puede borrarlo cuando quiera."},
    // %ErrorText: the records saved and lost; %Field: what to do about the lost ones.
    {45, I, "Tabla Reconstruida",
     "%Message tenía páginas dañadas y se reconstruyó con los registros que se pudieron leer: %ErrorText.|"
     "%Field|El archivo tal como estaba quedó guardado en %File."},
    // %ErrorText: why, in the user's words; %Field: what happens next, or what to do.
    {46, I, "Tabla Abierta Solo para Lectura",
     "%Message está dañado y no se pudo reparar: %ErrorText. Mientras tanto puede consultarlo, pero no "
     "cambiarlo.|%Field"},
    // %Message: the backup folder; %ErrorText: why, in the user's words.
    {47, I, "Respaldo no Realizado",
     "No se pudo hacer el respaldo de hoy en %Message: %ErrorText. Los respaldos anteriores se conservan, y se "
     "intentará de nuevo la próxima vez que abra el programa."},
    {48, F, "WMF Parser Error",
     "Adding record to queue failed. Parsing %File."},
    {49, F, "WMF Error",
     "El Archivo %File no es un WMF Valido."},
    {50, F, "WMF Error",
     "Invalid %Field control found. Parsing %File."},
    {51, F, "WMF Error",
     "No se ha encontrado el campo %Field en el Archivo %File."},
    {52, I, "Error de Reporte",
     "Error: (%ErrorText) al preparar el reporte %File."},
    {53, I, "Error de Reporte",
     "Error: (%ErrorText) al imprimir el reporte %File."},
    {54, I, "Saldos no Recalculados",
     "Los saldos de la tabla %File no se recalcularon: %Message. Ninguno fue guardado; quedan como estaban."},
    // %Message names the data; %Field: what the day's backup holds of it and what to do.
    {55, I, "Archivo Dañado en el Respaldo",
     "%Message está dañado y hoy no se pudo respaldar; los demás archivos sí. %Field"},
    {56, I, "Respaldos con Fecha Futura",
     "Hay respaldos con fecha posterior a hoy: %Message. El reloj del equipo estuvo adelantado. No se borran: "
     "revíselos y bórrelos usted cuando ya no los necesite."},
    {57, Q, "Configuración Dañada",
     "El archivo de configuración %File está dañado y no se puede leer, así que el programa no puede pedir su "
     "contraseña. ¿Restaurarlo desde el respaldo %Message? La contraseña y el nombre serán los de ese día; "
     "sus operaciones y demás datos no se tocan."},
    {58, I, "Configuración Dañada",
     "El archivo de configuración %File está dañado y no se puede leer. %Message"},
    {59, I, "Exportación no Realizada",
     "No se pudo exportar a %File.  Error: %ErrorText.  No se escribió el archivo; si ya existía, quedó como estaba."},
    {60, I, "Archivo no Importado", "No se importó %File: %Message. No se escribió nada en el registro."},
    {61, I, "Movimientos Importados", "%Message"},
    {62, Q, "Deshacer Importación",
     "¿Quitar del registro las operaciones que importó %File? %Message Las que usted cambió después se quedan."},
    {63, I, "Importación Deshecha", "%Message"},
    // %Message names the data.
    {64, I, "Reparación en Curso",
     "%Message estaba dañado y se está reparando. Mientras tanto no se puede abrir; el resto del programa sigue "
     "a su disposición. Cuando termine se le avisará."},
    // %Field: the backup folder; %File: where the damaged file is kept.
    {65, Q, "Restaurar desde el Respaldo",
     "%Message está dañado y no se pudo recuperar ninguno de sus registros. ¿Ponerlo como estaba en el respaldo "
     "%Field? Tendrá los datos de ese día: lo que cambió después se pierde. El archivo dañado se guardará aparte, "
     "en %File."},
    // %File: the data directory.
    {66, I, "Disco Lleno",
     "No queda espacio en el disco donde están sus datos (%File). Sus libros se abrieron solo para consultarlos: "
     "puede verlos e imprimirlos, pero no cambiarlos. Libere espacio en ese disco y vuelva a abrir el programa."},
    // %File: the link's name in the data directory; %ErrorText: where it leads.
    {67, I, "Archivo de Datos Enlazado",
     "%Message no se abrió: en su directorio de datos, %File es un enlace a %ErrorText, y el programa solo usa "
     "los archivos que están en ese directorio. Ponga allí el archivo mismo en lugar del enlace, o quite el "
     "enlace para empezar uno vacío."},
    // %Field: what to do.
    {68, I, "Archivo Ilegible",
     "%Message está dañado y no se pudo recuperar ninguno de sus registros. Se dejó como estaba y no se usará "
     "hasta que lo sustituya. %Field"},
    {70, I, "Avisos del Extracto", "Al leer %File:|%Message|Los movimientos se muestran para que los revise antes de importarlos."},
    {110, I, "Facturas no Importadas", "No se importó %File: %Message. No se escribió nada en el registro."},
    {111, I, "Facturas Importadas", "%Message"},
    {112, Q, "Deshacer Importación de Facturas",
     "¿Quitar del registro los documentos y pagos que importó %File? %Message Los que usted cambió después se "
     "quedan."},
    {113, I, "Importación de Facturas Deshecha", "%Message"},
    {114, Q, "Cancelar Factura",
     "¿Marcar como cancelada la factura %File? %Message Su documento y sus pagos salen del registro; su XML se "
     "conserva."},
    {115, I, "Facturas Canceladas", "%Message"},
    {116, I, "RFC de la Empresa", "%Message"},
    {117, I, "Factura no Disponible", "No se puede mostrar la factura %File: %Message."},
    {80, I, "Traspaso no Guardado", "No se guardó el traspaso: %Message"},
    {81, I, "Operaciones no Enlazadas", "No se enlazaron las operaciones como traspaso: %Message"},
    {82, Q, "Borrar Traspaso",
     "Esta operación es una mitad del traspaso %Message.|Se borrarán sus dos operaciones. ¿Desea continuar?"},
    {83, I, "Traspaso no Actualizado",
     "Otro usuario modificó el traspaso mientras usted lo editaba. No se guardaron sus cambios: ábralo de nuevo "
     "para verlo como quedó."},
    {84, I, "Operación Programada no Válida", "%Message"},
    {85, I, "Operación Programada no Registrada", "No se registró %Message: %ErrorText"},
    {86, Q, "Omitir Operación Programada", "¿Omitir %Message? No se registrará; la siguiente queda como próxima."},
    {87, I, "Operaciones Programadas", "%Message"},
    {88, I, "Días Festivos", "%Message"},
};

// Appended to the text of every ProgramError and FatalError box by prepareMessage(). Its two
// leading spaces keep it apart from the entry's last sentence.
constexpr std::string_view kFatalSuffix = "  Press OK to end this application";

}  // namespace

// The whole table in the order written, which is not the order of the numbers: 110 to 117 come
// before 80 to 88, and some numbers, such as 32 and 69, have no entry. A caller that needs the
// entries by number must sort or search them itself.
std::span<const MessageEntry> messageTable() { return kTable; }

// A linear scan, because the table is not sorted by number. The first entry with the number wins.
// A number with no entry, such as 32, gives nullptr.
const MessageEntry* findMessage(uint16_t number) {
  for (const MessageEntry& e : kTable)
    if (e.number == number) return &e;
  return nullptr;
}

// Builds the shown text from an entry's text. Each '|' becomes a line break, and each of the four
// placeholders becomes its value from `args`. Every other character, including a '%' that starts
// no known name, is copied as it is. For example, entry 12's "Error: (%ErrorText) creando %File."
// with errorText "disco lleno" and file "a.tps" gives "Error: (disco lleno) creando a.tps.".
std::string fillPlaceholders(std::string_view text, const MessageArgs& args) {
  struct Placeholder {
    std::string_view name;
    const std::string* value;
  };
  // Names are matched exactly, so "%File" and "%Field" cannot be confused: they differ at their
  // fourth character. A name followed by more letters still matches, and "%Messages" gives the
  // message followed by "s".
  const Placeholder placeholders[] = {{"%ErrorText", &args.errorText},
                                      {"%Message", &args.message},
                                      {"%Field", &args.field},
                                      {"%File", &args.file}};
  std::string out;
  // Room for the text plus a little for the values, to spare reallocations in the common case. A
  // longer result still grows as needed.
  out.reserve(text.size() + 32);
  for (size_t i = 0; i < text.size();) {
    // A '|' in the entry's text separates lines. prepareMessage() fills every table entry through
    // here, so the stored texts use '|' instead of newlines.
    if (text[i] == '|') {
      out.push_back('\n');
      ++i;
      continue;
    }
    bool replaced = false;
    if (text[i] == '%') {
      for (const Placeholder& p : placeholders) {
        // substr() clips at the end of `text`, so a '%' near the end compares a shorter string and
        // simply fails to match, with no read past the end.
        if (text.substr(i, p.name.size()) == p.name) {
          // The value is appended and never scanned again. A '|' or a placeholder name inside a
          // value (a file name with '%File', say) therefore reaches the box as it is.
          out += *p.value;
          // Skips the whole name in the entry's text, so scanning resumes just after the
          // placeholder.
          i += p.name.size();
          replaced = true;
          break;
        }
      }
    }
    // Reached both for ordinary characters and for a '%' that matched no name. The index advances
    // by exactly one either way, so the loop always ends.
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// Turns a message number into a box ready to present, or nullopt when the table has no such
// number. Information entries keep the MessageBoxSpec defaults for buttons and default button.
std::optional<MessageBoxSpec> prepareMessage(uint16_t number, const MessageArgs& args) {
  const MessageEntry* entry = findMessage(number);
  if (!entry) return std::nullopt;
  MessageBoxSpec box;
  box.number = number;
  box.title = std::string(entry->title);
  box.text = fillPlaceholders(entry->text, args);
  // All four kinds are handled, so every box returned has its icon set by one of these cases.
  switch (entry->kind) {
    case MessageKind::Information:
      box.icon = MessageIcon::Information;
      break;
    case MessageKind::Question:
      // Questions show the exclamation icon with Yes and No, Yes preselected, so that Enter
      // confirms.
      box.icon = MessageIcon::Exclamation;
      box.buttons = kYes | kNo;
      box.defaultButton = kYes;
      break;
    case MessageKind::ProgramError:
    case MessageKind::FatalError:
      // Program and fatal errors show the information icon, not an error icon. What marks them is
      // the appended suffix and endsProgram, which raise() acts on after the box is closed.
      box.icon = MessageIcon::Information;
      box.text += kFatalSuffix;
      box.endsProgram = true;
      break;
  }
  return box;
}

// Shows a table message and tells whether the user agreed. That is true for Yes, or for OK on a
// box whose only button is OK. It is false otherwise, after an ending error, and for an unknown
// number.
bool Messages::raise(uint16_t number, const MessageArgs& args) {
  std::optional<MessageBoxSpec> box = prepareMessage(number, args);
  // An unknown number is still made visible, as "Mensaje 99 no definido." for number 99, so the
  // missing text is noticed. Nothing the caller asked for happens, hence false.
  if (!box) {
    MessageBoxSpec unknown;
    unknown.number = number;
    unknown.title = "Error";
    unknown.text = "Mensaje " + std::to_string(number) + " no definido.";
    unknown.icon = MessageIcon::Information;
    (void)presenter_.present(unknown);  // only one button to press
    return false;
  }
  const Button pressed = presenter_.present(*box);
  // The box is presented first and the program ended only after it is closed, so the user reads
  // the error before the end. The pressed button is ignored in that case.
  if (box->endsProgram) {
    presenter_.endProgram();
    return false;
  }
  // An OK counts as agreement only when OK was the box's sole button. In a box that offered other
  // choices, OK is not read as Yes.
  return pressed == kYes || (pressed == kOk && box->buttons == kOk);
}

// Like raise() but for a caller that picks the buttons itself and gets back the one pressed.
// Unlike raise(), an unknown number shows nothing and returns `defaultButton`, as if the user had
// accepted the default.
Button Messages::ask(uint16_t number, const MessageArgs& args, Buttons buttons, Button defaultButton) {
  std::optional<MessageBoxSpec> box = prepareMessage(number, args);
  if (!box) return defaultButton;
  // These overrides replace whatever the entry's kind set. Even a fatal entry asked this way does
  // not end the program, though its text keeps the suffix appended by prepareMessage().
  box->icon = MessageIcon::Exclamation;
  box->buttons = buttons;
  box->defaultButton = defaultButton;
  box->endsProgram = false;
  return presenter_.present(*box);
}

// Shows a box whose text is given directly, not taken from the table. No placeholders are filled
// and '|' is not turned into a line break, so `text` must already be final. The buttons are left
// as MessageBoxSpec sets them.
void Messages::tell(std::string_view title, std::string_view text, MessageIcon icon) {
  MessageBoxSpec box;
  box.title = title;
  box.text = text;
  box.icon = icon;
  (void)presenter_.present(box);  // one button: nothing to choose
}

// The free-text counterpart of ask(), and like tell() it fills no placeholders. The icon is left
// as MessageBoxSpec sets it, and `number` stays unset because there is no table entry behind the
// box.
Button Messages::question(std::string_view title, std::string_view text, Buttons buttons, Button defaultButton) {
  MessageBoxSpec box;
  box.title = title;
  box.text = text;
  box.buttons = buttons;
  box.defaultButton = defaultButton;
  return presenter_.present(box);
}

}  // namespace fin
