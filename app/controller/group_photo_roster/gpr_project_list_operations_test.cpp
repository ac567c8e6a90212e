// The roster project list's own operations: a new project at the front with
// no cover, a rename through the list, and a delete that takes the open
// page's controller with it and runs under the loading overlay.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include "controller/group_photo_roster/gpr_detail_controller_registry.h"
#include "controller/group_photo_roster/gpr_project_controller.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

class GprProjectListOperations : public testing_support::GprDbFixture {};

TEST_F(GprProjectListOperations, CreateRenameAndDeleteWithTheOpenPagesController) {
  GprProjectController list(&db());
  QStringList overlay;
  list.setLoadingHooks([&](const QString& text) { overlay << text; }, [&] { overlay << QStringLiteral("released"); });
  ASSERT_TRUE(awaitFuture(list.loadProjects()));
  const std::optional<GprProject> first = awaitResult(list.createProject(QStringLiteral("一班")));
  const std::optional<GprProject> second = awaitResult(list.createProject(QStringLiteral("二班")));
  ASSERT_TRUE(first && second);
  ASSERT_EQ(list.projects().size(), 2);
  EXPECT_EQ(list.projects().front().id, second->id);
  ASSERT_TRUE(list.projectCovers().contains(second->id));
  EXPECT_EQ(list.projectCovers().value(second->id), std::nullopt);
  EXPECT_TRUE(QFileInfo(second->path).fileName().startsWith(QStringLiteral("gpr_")));

  ASSERT_TRUE(awaitFuture(list.renameProject(first->id, QStringLiteral("一班（毕业）"))));
  QStringList names;
  for (const GprProject& p : list.projects()) names << p.name;
  EXPECT_TRUE(names.contains(QStringLiteral("一班（毕业）")));

  // The page of the second project is open: deleting it releases that controller.
  GprDetailServices services;
  services.database = &db();
  services.initialLoadDelayMs = 0;
  QPointer<GprProjectDetailController> open = new GprProjectDetailController(*second, services);
  const QString tag = GprProjectDetailController::tagFor(second->id);
  gprDetailControllers().put(tag, open);
  ASSERT_EQ(gprDetailControllers().find(tag), open.data());
  ASSERT_TRUE(awaitFuture(list.deleteProject(second->id)));
  EXPECT_FALSE(gprDetailControllers().isRegistered(tag));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(open.isNull());
  ASSERT_EQ(list.projects().size(), 1);
  EXPECT_EQ(list.projects().front().id, first->id);
  EXPECT_FALSE(list.projectCovers().contains(second->id));
  EXPECT_FALSE(QDir(second->path).exists());
  EXPECT_EQ(overlay, (QStringList{QStringLiteral("正在删除项目…"), QStringLiteral("released")}));

  // A second controller under a tag replaces the first.
  QPointer<GprProjectDetailController> a = new GprProjectDetailController(*first, services);
  QPointer<GprProjectDetailController> b = new GprProjectDetailController(*first, services);
  const QString firstTag = GprProjectDetailController::tagFor(first->id);
  gprDetailControllers().put(firstTag, a);
  gprDetailControllers().put(firstTag, b);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(gprDetailControllers().find(firstTag), b.data());
  gprDetailControllers().remove(firstTag);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
}

}  // namespace
}  // namespace zv
