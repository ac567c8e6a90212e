#include "controller/group_photo_roster/gpr_project_controller.h"

#include <gtest/gtest.h>

#include <QDir>

#include "database/gpr_db_fixture.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class GprProjectControllerTest : public testing_support::GprDbFixture {};

TEST_F(GprProjectControllerTest, StartsEmptyOnTheDatabaseItIsGiven) {
  GprProjectController controller(&db());
  EXPECT_TRUE(controller.projects().isEmpty());
  EXPECT_FALSE(controller.isLoading());
  EXPECT_TRUE(controller.projectCovers().isEmpty());

  // Both repositories work on that database.
  const qint64 id = awaitResult(controller.projectRepository().createProject(QStringLiteral("班")));
  awaitResult(controller.storeRepository().insertIdImage(id, QStringLiteral("甲"), QString(), {}, {}, {}));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image WHERE project_id = ?", {id}).toInt(), 1);
  QDir(AppPaths::getGprProjectPathById(id)).removeRecursively();
}

}  // namespace
}  // namespace zv
