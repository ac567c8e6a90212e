// The empty roster page's pick button: it asks for a photo and starts the
// import, and does nothing while the roster is busy.
#include "page/component/group_photo_roster/gpr_pick_group_photo_button.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"

namespace zv {
namespace {

using testing_support::settle;

class GprPickButtonTest : public testing_support::GprDbFixture {};

TEST_F(GprPickButtonTest, PicksAndImportsUnlessBusy) {
  const qint64 project = addProject();
  GprDetailServices s;
  s.database = &db();
  s.enginesReady = [] { return true; };
  s.dialogSettleMs = 0;
  GprProjectDetailController controller(GprProject{project, "p", {}, "/nowhere"}, s);
  QList<GprNotice> notices;
  QObject::connect(&controller, &GprProjectDetailController::notice, [&](const GprNotice& n) { notices << n; });
  int asked = 0;
  GprPickGroupPhotoButton button(&controller, [&](QWidget*) {
    ++asked;
    return QStringLiteral("/photos/class.bmp");
  });
  EXPECT_EQ(button.findChild<QLabel*>()->text(), QStringLiteral("点击导入合照（jpg,png）"));
  EXPECT_TRUE(button.button()->isEnabled());
  button.button()->click();
  // The import refuses the file with its own warning.
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, QStringLiteral("不支持的图片格式"));

  // Busy (a clear settling behind its dialog): dimmed, and a press asks nothing.
  exec("INSERT INTO gpr_id_image (project_id, display_name, stored_path, feature, created_at) VALUES (?, '甲', '', x'', 1)",
       {project});
  settle(controller.refreshAll());
  GprDetailServices slow = s;
  slow.dialogSettleMs = 200;
  GprProjectDetailController busy(GprProject{project, "p", {}, "/nowhere"}, slow);
  settle(busy.refreshAll());
  GprPickGroupPhotoButton second(&busy, [&](QWidget*) {
    ++asked;
    return QString();
  });
  QFuture<void> clearing = busy.clearRosterIdImages(false);
  ASSERT_TRUE(busy.isBusy());
  EXPECT_FALSE(second.button()->isEnabled());
  second.pickOne();
  EXPECT_EQ(asked, 1);
  settle(clearing);
  EXPECT_TRUE(second.button()->isEnabled());
}

}  // namespace
}  // namespace zv
