// The daily backup, made when the program closes (data/backup.h). A backup
// that fails is reported with message 47; one made is not announced.
#pragma once

#include <filesystem>

#include "data/messages.h"

namespace fin::app {

// Backs the data up into respaldos/ unless today's backup is there already.
void backUpOnClose(const std::filesystem::path& dataDir, Messages& messages);

}  // namespace fin::app
