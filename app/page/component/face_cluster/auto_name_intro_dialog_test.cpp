/*
 * Clicks the dialog's real buttons and checks which callback ran, with what arguments and how
 * often. Calls stands in for the page: its callbacks write into its own lists and counter, which
 * the tests read back after each click. One test walks a single dialog through a chain of states,
 * so its steps depend on the ones before. The others look at the rendered radio buttons and at
 * opening and cancelling the dialog as a route.
 */
#include "page/component/face_cluster/auto_name_intro_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "widget_probe.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// The lambdas from callbacks() capture this, so a Calls object must stay in place for as long as a
// dialog can call back.
struct Calls {
  QList<bool> starts;
  QList<std::pair<QString, bool>> referenceStarts;
  int closes = 0;
  // Starts out empty, so the folder chooser reports a cancel until a test assigns a path.
  QString chosenFolder;
  AutoNameIntroCallbacks callbacks() {
    // Aggregate initialisation goes by position: the lambdas must follow the field order onStart,
    // pickFolder, onStartWithReferenceFolder, close.
    return {[this](bool fast) { starts << fast; }, [this] { return chosenFolder; },
            [this](const QString& folder, bool fast) { referenceStarts.append({folder, fast}); }, [this] { ++closes; }};
  }
};

TEST(AutoNameIntroDialog, StartChoicesAndTheFolderRule) {
  // Untouched: fast recognition from the project's own photos.
  {
    Calls calls;
    AutoNameIntroDialog dialog(calls.callbacks());
    dialog.startButton()->click();
    EXPECT_EQ(calls.starts, QList<bool>{true});
    EXPECT_EQ(calls.closes, 1);
  }
  Calls calls;
  AutoNameIntroDialog dialog(calls.callbacks());
  dialog.resize(460, 520);
  dialog.show();
  // isVisible() is true only when the ancestors are shown as well, so the folder row can't be
  // checked on a dialog that was never shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.accurateButton()->click();
  dialog.referenceBox()->click();
  EXPECT_TRUE(dialog.folderEdit()->isVisible());

  // Ticked with a blank folder: a notice, and the dialog stays.
  dialog.folderEdit()->setText(QStringLiteral("   "));
  dialog.startButton()->click();
  EXPECT_EQ(calls.closes, 0);
  EXPECT_TRUE(calls.referenceStarts.isEmpty());

  // A cancelled chooser keeps the text; a chosen folder replaces it.
  dialog.folderEdit()->setText(QStringLiteral("typed"));
  dialog.browseButton()->click();
  EXPECT_EQ(dialog.folderEdit()->text(), QStringLiteral("typed"));
  calls.chosenFolder = QStringLiteral("/photos/ref");
  dialog.browseButton()->click();
  EXPECT_EQ(dialog.folderEdit()->text(), QStringLiteral("/photos/ref"));
  testing_support::saveScreenshot(&dialog, QStringLiteral("face_cluster/auto_name_intro"));

  // Unticking clears the folder; ticking again shows it empty.
  dialog.referenceBox()->click();
  dialog.referenceBox()->click();
  EXPECT_EQ(dialog.folderEdit()->text(), QString());

  // Typed by hand, used trimmed, with the accurate choice.
  dialog.folderEdit()->setText(QStringLiteral("  /by/hand "));
  dialog.startButton()->click();
  ASSERT_EQ(calls.referenceStarts.size(), 1);
  // The false comes from the accurate button clicked at the start; the clicks on the reference box
  // since then have left that choice alone.
  EXPECT_EQ(calls.referenceStarts[0], std::make_pair(QStringLiteral("/by/hand"), false));
  EXPECT_EQ(calls.closes, 1);
  // Starting with a reference folder replaces the plain start: onStart must not run too.
  EXPECT_TRUE(calls.starts.isEmpty());
}

// Whether [button] draws accent green somewhere on its indicator.
bool drawsChosenMark(QRadioButton* button) {
  // Renders the button and scans the leftmost 24 image columns, which keeps the search near the
  // indicator. A pixel needs green above 200 and red below 40, so white text fails on red.
  const QImage image = button->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < std::min(image.width(), 24); ++x)
      if (image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() < 40) return true;
  return false;
}

TEST(AutoNameIntroDialog, TheChosenRecognitionIsDrawnAsChosen) {
  Calls calls;
  AutoNameIntroDialog dialog(calls.callbacks());
  // A background of #272729 has red and green 39: it passes the red limit but fails the green one,
  // so it can't count as a mark.
  dialog.setStyleSheet(QStringLiteral("background:#272729;"));
  dialog.resize(460, 520);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(drawsChosenMark(dialog.fastButton()));
  EXPECT_FALSE(drawsChosenMark(dialog.accurateButton()));
  dialog.accurateButton()->click();
  EXPECT_FALSE(drawsChosenMark(dialog.fastButton()));
  EXPECT_TRUE(drawsChosenMark(dialog.accurateButton()));
}

TEST(AutoNameIntroDialog, OpensAsARouteThatCancelCloses) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Calls calls;
  showAutoNameIntroDialog(&window, calls.callbacks());
  auto* dialog = testing_support::awaitChild<AutoNameIntroDialog>(&window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(DialogRoute::openRoutes(&window).size(), 1);
  testing_support::saveScreenshot(&window, QStringLiteral("face_cluster/auto_name_intro_route"));
  // The dialog has no accessor for the cancel button, so it is found by its label.
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("取消")) b->click();
  }
  // Polls until the route is gone, so the test doesn't rely on the click closing it at once.
  ASSERT_TRUE(testing_support::awaitCondition([&] { return DialogRoute::openRoutes(&window).isEmpty(); }, "route closed"));
  EXPECT_TRUE(calls.starts.isEmpty());
}

}  // namespace
}  // namespace zv
