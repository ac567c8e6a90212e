// The row-count dialog at the end of a group-photo import: its stepper,
// its row-lines box, and what "好的" and Esc do to the roster.
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {
namespace {

using testing_support::settle;

TEST(GprRowCountDialogTest, TheStepperStaysWithinOneAndTheMaximum) {
  // Starts at the maximum, so plus is off from the outset and two clicks on minus lead from 3 to
  // the lower limit of 1.
  GprRowCountDialog dialog(3, 3, 3);
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("共 3 排"));
  EXPECT_FALSE(dialog.plusButton()->isEnabled());
  EXPECT_TRUE(dialog.minusButton()->isEnabled());
  dialog.minusButton()->click();
  dialog.minusButton()->click();
  EXPECT_EQ(dialog.chosen(), 1);
  EXPECT_FALSE(dialog.minusButton()->isEnabled());
  EXPECT_TRUE(dialog.plusButton()->isEnabled());
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("共 1 排"));
  EXPECT_TRUE(dialog.lines());
  dialog.linesBox()->setChecked(false);
  EXPECT_FALSE(dialog.lines());
  // Found no rows: it starts at one.
  GprRowCountDialog none(0, 5, 1);
  EXPECT_EQ(none.chosen(), 1);
  EXPECT_FALSE(none.minusButton()->isEnabled());
}

// Gives each test a project with eight seated faces, a visible window to host the dialog and a
// controller working on the test database.
class GprRowPromptTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    // The base class goes first because adding the project and the inserts below need its
    // database.
    GprDbFixture::SetUp();
    project_ = addProject();
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, '/x.jpg', 2000, "
         "1500, 1)",
         {project_});
    // Two rows of four faces, all stored in one row.
    for (int row = 0; row < 2; ++row) {
      for (int col = 0; col < 4; ++col) {
        // The columns run on across both lines of faces. The third face of the second line (row 1,
        // col 2) sits at x 900, y 800 and gets column 1 * 4 + 2 + 1 = 7, still in grid row 1.
        exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, grid_row, grid_col, updated_at) "
             "VALUES (?, ?, ?, 80, 80, x'', 1, ?, 1)",
             {project_, 300 + col * 300, 300 + row * 500, row * 4 + col + 1});
      }
    }
    window_.resize(900, 700);
    window_.show();
    GprDetailServices s;
    s.database = &db();
    s.isShown = [this] { return window_.isVisible(); };
    controller_ = std::make_unique<GprProjectDetailController>(GprProject{project_, "p", {}, "/nowhere"}, s);
  }
  void TearDown() override {
    // The controller holds a pointer to the fixture's database, so it has to go before the base
    // class tears that down.
    controller_.reset();
    GprDbFixture::TearDown();
  }
  // The prompt reloads the controller before it shows anything, so this runs the event loop and
  // looks again, up to 100 times with waits of 10 ms. It returns null if no dialog turns up, which
  // the tests assert on.
  GprRowCountDialog* openDialog() {
    for (int i = 0; i < 100; ++i) {
      QCoreApplication::processEvents();
      if (auto* d = window_.findChild<GprRowCountDialog*>()) return d;
      QTest::qWait(10);
    }
    return nullptr;
  }
  // Counts the distinct rows stored in the database, so a re-seat is seen only once it has been
  // written.
  int rowsInUse() { return value("SELECT COUNT(DISTINCT grid_row) FROM gpr_group_face").toInt(); }

  QWidget window_;
  qint64 project_ = 0;
  std::unique_ptr<GprProjectDetailController> controller_;
};

TEST_F(GprRowPromptTest, ConfirmingReseatsWithTheChosenRowsAndSetsTheLines) {
  QFuture<void> prompt = runGprRowConnectCheckPrompt(&window_, controller_.get());
  GprRowCountDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  // All faces are stored in row 1, so the dialog opens on 1 and a single click on plus asks for 2.
  EXPECT_EQ(dialog->chosen(), 1);
  dialog->plusButton()->click();
  dialog->linesBox()->setChecked(false);
  dialog->okButton()->click();
  settle(prompt);
  EXPECT_EQ(rowsInUse(), 2);
  EXPECT_FALSE(controller_->showRowConnectLines());
  EXPECT_EQ(window_.findChild<GprRowCountDialog*>(), nullptr);

  // Confirmed unchanged with the box ticked: no re-seat, lines on.
  prompt = runGprRowConnectCheckPrompt(&window_, controller_.get());
  dialog = openDialog();
  ASSERT_TRUE(dialog);
  // The second prompt opens on the count that the first one stored.
  EXPECT_EQ(dialog->chosen(), 2);
  dialog->okButton()->click();
  settle(prompt);
  EXPECT_TRUE(controller_->showRowConnectLines());
}

TEST_F(GprRowPromptTest, EscapeChangesNeitherSeatsNorLines) {
  QFuture<void> prompt = runGprRowConnectCheckPrompt(&window_, controller_.get());
  GprRowCountDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  // Changes the count before Escape, so the test shows that a changed but unconfirmed choice is
  // dropped.
  dialog->plusButton()->click();
  DialogRoute* route = DialogRoute::of(dialog);
  ASSERT_TRUE(route);
  // The key goes to the route that hosts the dialog, not to the dialog's own widget.
  QTest::keyClick(route, Qt::Key_Escape);
  settle(prompt);
  EXPECT_EQ(rowsInUse(), 1);
  EXPECT_FALSE(controller_->showRowConnectLines());
}

}  // namespace
}  // namespace zv
