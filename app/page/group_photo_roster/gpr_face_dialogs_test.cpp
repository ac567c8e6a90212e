// The left pane's dialogs over a roster in a temporary database: how far
// "修正总排数" lets the rows go, and "编辑" of a face that has no seat yet.
#include "page/group_photo_roster/gpr_face_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

// Runs the dialogs over a real, shown window and a controller reading the fixture's database.
// Tests find dialog widgets by object name below window_, so those names are part of what is
// tested.
class GprFaceDialogsTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    // The window has to be visible: openProject hands its isVisible() to the controller as
    // isShown.
    window_.resize(900, 700);
    window_.show();
  }
  void TearDown() override {
    // The controller goes before the base class tears down, because its services hold a pointer to
    // the fixture's database.
    controller_.reset();
    GprDbFixture::TearDown();
  }

  // A project with [faces] faces in one row of a 2000 by 1500 photo, or
  // without seats when [seated] is false; the controller once loaded.
  GprProjectDetailController& openProject(int faces, bool seated) {
    // Drops the controller of an earlier call first; the stepper test opens a project once per
    // case.
    controller_.reset();
    const qint64 project = addProject();
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, '/x.jpg', 2000, "
         "1500, 1)",
         {project});
    for (int i = 0; i < faces; ++i) {
      // Faces are 20 wide and 30 apart, so they do not overlap, and the 60th starts at 30 + 59 *
      // 30 = 1800, still inside the 2000 wide photo. An empty QVariant stores NULL, which is what
      // makes a face unseated.
      exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, grid_row, grid_col, updated_at) "
           "VALUES (?, ?, 300, 20, 20, x'', ?, ?, 1)",
           {project, 30 + i * 30, seated ? QVariant(1) : QVariant(), seated ? QVariant(i + 1) : QVariant()});
    }
    GprDetailServices s;
    s.database = &db();
    s.isShown = [this] { return window_.isVisible(); };
    controller_ = std::make_unique<GprProjectDetailController>(GprProject{project, "p", {}, "/nowhere"}, s);
    testing_support::settle(controller_->refreshAll());
    // Waits for the expected number of faces as well as the end of loading. EXPECT is used because
    // ASSERT returns without a value and cannot stand in a function that returns a reference.
    EXPECT_TRUE(awaitCondition(
        [&] { return !controller_->isLoading() && controller_->groupFaces().size() == faces; }, "roster loaded"));
    return *controller_;
  }

  // Waits for the button to appear before clicking it. A failed ASSERT leaves this helper but not
  // the calling test.
  void press(const QString& objectName) {
    auto* button = awaitChild<QPushButton>(&window_, objectName);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QWidget window_;
  std::unique_ptr<GprProjectDetailController> controller_;
};

// One case on either side of the cap: 3 faces are limited by their own number, 60 by the cap of
// 40. All seats are in row 1, so the stepper starts at 1.
TEST_F(GprFaceDialogsTest, RemedyStepperStopsAtTheFaceCountAndAtForty) {
  struct Case {
    int faces;
    int highest;
  };
  for (const Case& c : {Case{3, 3}, Case{60, 40}}) {
    SCOPED_TRACE(c.faces);
    GprProjectDetailController& roster = openProject(c.faces, true);
    QFuture<void> asked = showGprRemedyRowsDialog(&window_, &roster);
    auto* body = awaitChild<QWidget>(&window_, QStringLiteral("gprRemedyRowsBody"));
    ASSERT_NE(body, nullptr);
    auto* plus = body->findChild<QPushButton*>(QStringLiteral("gprStepperPlus"));
    auto* text = body->findChild<QLabel*>(QStringLiteral("gprStepperText"));
    ASSERT_TRUE(plus && text);
    EXPECT_EQ(text->text(), QStringLiteral("共 1 排"));
    // Reaching 40 from 1 takes 39 clicks; the bound of 100 ends the loop if "+" were not disabled
    // at the limit, and the next check then fails.
    for (int i = 0; i < 100 && plus->isEnabled(); ++i) plus->click();
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("共 %1 排").arg(c.highest));
    press(QStringLiteral("confirmCancel"));
    EXPECT_TRUE(testing_support::awaitFuture(asked));
    // The next case looks for the same object name, so the old body must be gone or it could be
    // found instead.
    ASSERT_TRUE(awaitCondition([&] { return !window_.findChild<QWidget*>(QStringLiteral("gprRemedyRowsBody")); },
                               "dialog closed"));
    EXPECT_EQ(roster.distinctPlacedGridRowCount(), 1) << "a cancelled dialog keeps the seats";
  }
}

// With no face seated the controller has no row bounds, so the dialog leaves out the stepper and
// its "排号" note. The face is first linked to an ID photo, which lets the test follow the rename
// into the person's record.
TEST_F(GprFaceDialogsTest, EditingAFaceWithoutSeatsAsksOnlyForItsName) {
  GprProjectDetailController& roster = openProject(2, false);
  const qint64 person = sql([&](SqliteConnection& c) {
    return c.insert("gpr_id_image", {{"project_id", roster.project().id}, {"display_name", QStringLiteral("甲")},
                                     {"stored_path", ""}, {"feature", QByteArray(4, 'x')}, {"created_at", 1}});
  });
  // A copy, since the roster is read again below and the id is still needed after that.
  const GprGroupFace face = roster.groupFaces().front();
  exec("UPDATE gpr_group_face SET id_image_id = ?, matched_name = '甲' WHERE id = ?", {person, face.id});
  testing_support::settle(roster.refreshAll());
  ASSERT_FALSE(roster.gridRowBounds().has_value());

  GprGroupFace bound;
  // Looked up by id in the list just read, not by position. If nothing matched, the next check on
  // idImageId would catch it.
  for (const GprGroupFace& f : roster.groupFaces())
    if (f.id == face.id) bound = f;
  ASSERT_EQ(bound.idImageId, std::optional<qint64>(person));
  QFuture<void> asked = showGroupFaceNameDialog(&window_, &roster, bound);
  auto* body = awaitChild<QWidget>(&window_, QStringLiteral("gprFaceEditBody"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->findChild<QPushButton*>(QStringLiteral("gprStepperPlus")), nullptr) << "no row to choose";
  QStringList notes;
  for (QLabel* l : body->findChildren<QLabel*>()) notes << l->text();
  EXPECT_TRUE(notes.contains(QStringLiteral("在合影中尚无排位（未完成识别）"))) << notes.join('|').toStdString();
  EXPECT_FALSE(notes.contains(QStringLiteral("排号")));
  auto* name = body->findChild<QLineEdit*>(QStringLiteral("gprFaceNameField"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("甲"));
  // Inserting over the selection replaces the old name and emits textChanged, from which the
  // dialog takes its copy. The blanks around the name are there on purpose: the name expected
  // below has none.
  name->selectAll();
  name->insert(QStringLiteral(" 乙 "));  // as an input method commits it
  press(QStringLiteral("confirmOk"));
  EXPECT_TRUE(testing_support::awaitFuture(asked));
  // The rename ends with the roster read again; the controller lives until then.
  auto shownName = [&] {
    for (const GprGroupFace& f : roster.groupFaces())
      if (f.id == face.id) return f.matchedName.value_or(QString());
    return QString();
  };
  ASSERT_TRUE(awaitCondition([&] { return shownName() == QStringLiteral("乙"); }, "face shows the new name"));
  // shownName reads the list in memory; this keeps events running a little longer before the
  // database is checked and TearDown drops the controller.
  QTest::qWait(200);
  // The new name must reach the linked person's row, not just the face shown.
  EXPECT_EQ(value("SELECT display_name FROM gpr_id_image WHERE id = ?", {person}).toString(), QStringLiteral("乙"));
  // The dialog held a filler row of 1 for this face; a NULL here shows that it was not applied.
  EXPECT_TRUE(value("SELECT grid_row FROM gpr_group_face WHERE id = ?", {face.id}).isNull()) << "still unseated";
}

}  // namespace
}  // namespace zv
