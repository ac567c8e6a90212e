// Each tool's project list names itself in the log when its covers or a
// refresh fail: the photo table is gone under a listed project, so the first
// cover load and the refresh an event asks for both fail.
#include "controller/inpaint/ip_project_controller.h"
#include "controller/portrait_matting/pm_project_controller.h"
#include "data/inpaint/ip_project_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "data/sqlite/sqlite_connection.h"

#include <gtest/gtest.h>

#include "database/pr_db_fixture.h"
#include "recorded_log_lines.h"
#include "turn_until.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

class ProjectListLogTexts : public testing_support::PrDbFixture {
 protected:
  // Creates one project, drops `imageTable`, runs the list's start and the
  // refresh `event` asks for, and gives the failure lines logged meanwhile.
  template <typename Controller, typename Repo>
  QStringList failedLines(const char* imageTable, const char* event) {
    const qint64 id = testing_support::awaitResult(Repo(db()).createProject(QStringLiteral("外景")));
    finish(db().runWrite([imageTable](SqliteConnection& c) {
      c.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(imageTable)));
    }));
    testing_support::RecordedLogLines log(QString{});
    const auto failures = [&] { return log.lines().filter(QStringLiteral("失败: ")); };
    typename Controller::Services services;
    services.database = &db();
    Controller list(services);
    list.onInit();
    EXPECT_TRUE(testing_support::turnUntil([&] { return failures().size() == 1; }, 5000)) << "cover load";
    bus().emitEvent(QString::fromLatin1(event), id);
    EXPECT_TRUE(testing_support::turnUntil([&] { return failures().size() == 2; }, 5000)) << "refresh";
    list.onClose();
    return failures();
  }
};

TEST_F(ProjectListLogTexts, MattingAndInpaintListsNameTheirToolWhenCoversOrARefreshFail) {
  const QStringList matting = failedLines<PmProjectController, PmProjectRepository>(
      "pm_images", events::kPmImagesImported);
  ASSERT_EQ(matting.size(), 2) << matting.join('|').toStdString();
  EXPECT_TRUE(matting[0].startsWith(QStringLiteral("加载人像抠图项目封面失败: "))) << matting[0].toStdString();
  EXPECT_TRUE(matting[1].startsWith(QStringLiteral("刷新人像抠图项目失败: "))) << matting[1].toStdString();

  const QStringList inpaint = failedLines<IpProjectController, IpProjectRepository>(
      "ip_images", events::kIpImagesImported);
  ASSERT_EQ(inpaint.size(), 2) << inpaint.join('|').toStdString();
  EXPECT_TRUE(inpaint[0].startsWith(QStringLiteral("加载穿帮修复项目封面失败: "))) << inpaint[0].toStdString();
  EXPECT_TRUE(inpaint[1].startsWith(QStringLiteral("刷新穿帮修复项目失败: "))) << inpaint[1].toStdString();
}

}  // namespace
}  // namespace zv
