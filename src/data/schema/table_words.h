// SPDX-License-Identifier: GPL-3.0-or-later
// What each table holds, in the user's words: the messages about a damaged
// file, a repair or a backup name the data ("el registro de operaciones"),
// not only the file's name, which says nothing to the user.
#pragma once

#include <string>
#include <string_view>

#include "data/schema/schema.h"

namespace fin {

// "el registro de operaciones", "las cuentas por cobrar": an article and the
// data, to go inside a sentence.
std::string_view dataName(TableId table);

// Its file, for the subject of a message about the file: "el archivo del
// registro de operaciones (kovar07.tps)", "el archivo de las cuentas por
// cobrar (kovar04.tps)". Always masculine and singular, whatever the data,
// so that the message's adjectives and verbs agree with it.
std::string dataWithFile(TableId table);

// `text` with its first letter in capitals ("El registro ..."), for the start of a sentence.
std::string capitalized(std::string_view text);

}  // namespace fin
