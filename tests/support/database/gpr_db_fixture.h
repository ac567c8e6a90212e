// A temporary database with the roster tables and helpers that write and
// read rows directly, for the roster repository tests.
#pragma once

#include "temp_database_fixture.h"

namespace zv::testing_support {

class GprDbFixture : public TempDatabaseFixture {
 protected:
  GprDbFixture() : TempDatabaseFixture(QStringLiteral("gpr.db")) {}

  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere")) {
    return insert("gpr_projects", {{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}});
  }
};

}  // namespace zv::testing_support
