// SPDX-License-Identifier: GPL-3.0-or-later
// The save-as dialog answered as a user would: with a chosen path, or
// cancelled (nullopt). It remembers what it was offered.
#pragma once

#include <QString>
#include <optional>

#include "ui/platform.h"

namespace fin::test {

class SavePath : public ui::SaveChooser {
 public:
  std::optional<QString> chooseSavePath(QWidget*, const QString& title, const QString& filter,
                                        const QString& proposed) override {
    asked = title;
    offeredTypes = filter;
    offered = proposed;
    return path;
  }
  std::optional<QString> path;
  QString asked, offeredTypes, offered;
};

}  // namespace fin::test
