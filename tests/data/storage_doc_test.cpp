// SPDX-License-Identifier: GPL-3.0-or-later
// docs/storage.md tells users how their files are made; it must say what the
// program really creates.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/store/store_file.h"
#include "data/store/table_sql.h"
#include "data/schema/tables.h"

namespace fin {
namespace {

TEST(StorageDocumentation, ListsTheSqlOfEveryTableAndKey) {
  std::ifstream in(std::string(FINANZAS_SOURCE_DIR) + "/docs/storage.md");
  ASSERT_TRUE(in) << "docs/storage.md is missing";
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  EXPECT_NE(doc.find("now **" + std::to_string(kSchemaVersion) + "**"), std::string::npos);
  for (const TableDef& t : allTables()) {
    const TableSql file(t);
    EXPECT_NE(doc.find(file.createTable() + ";"), std::string::npos) << t.label;
    EXPECT_NE(doc.find("### " + std::string(t.label) + " — file `" + std::string(t.diskName) + "`"),
              std::string::npos)
        << t.label;
    for (const KeyDef& k : file.indexedKeys())
      EXPECT_NE(doc.find(file.createIndex(k) + ";"), std::string::npos) << k.name;
    for (const auto& kept : keptStructuresFor(t))
      for (const SchemaObject& o : kept->schema()) EXPECT_NE(doc.find(o.sql + ";"), std::string::npos) << o.name;
  }
}

}  // namespace
}  // namespace fin
