// The retouch page's keys pressed on the window as the rail opened it: undo,
// redo, select all (with Ctrl or the Windows key) and the held backslash act
// with the focus on the page, on a button of the page, and wherever a closed
// dialog left it.
#include "pr_page_walk.h"

#include "page/component/dialog/dialog_route.h"

#include <QPushButton>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::processPendingEvents;

class PrPageKeysWalk : public testing_support::PrPageWalkTest {};

TEST_F(PrPageKeysWalk, UndoRedoSelectAllAndCompareWhereverTheFocusSits) {
  generatePhotos(3);
  PrProjectDetailPage* page = openNewProjectPage(QStringLiteral("快捷键"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importChosenFolder(page, openUploadMenu(page), 3));
  PrProjectSession* session = page->session();
  QWindow* window = page->window()->windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.5)), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  const auto whitening = [&] { return session->currentState().skinWhiteningDegree(); };
  ASSERT_DOUBLE_EQ(whitening(), 0.5);

  auto* savePreset = page->findChild<QPushButton*>(QStringLiteral("prSavePresetButton"));
  ASSERT_TRUE(savePreset);
  const struct {
    const char* where;
    std::function<void()> focus;
  } places[] = {
      {"the page", [&] { page->setFocus(Qt::OtherFocusReason); }},
      {"a button of the page", [&] { savePreset->setFocus(Qt::OtherFocusReason); }},
      {"where a closed dialog left it",
       [&] {
         showMyDialog(page, [](DialogRoute* route) { return new QPushButton(QStringLiteral("确定"), route); });
         processPendingEvents();
         DialogRoute::openRoutes(page->window()).last()->pop();
         processPendingEvents();
       }},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    place.focus();
    processPendingEvents();
    for (Qt::KeyboardModifier chord : {Qt::ControlModifier, Qt::MetaModifier}) {
      QTest::keyClick(window, Qt::Key_Z, chord);
      EXPECT_DOUBLE_EQ(whitening(), 0.0);
      QTest::keyClick(window, Qt::Key_Z, chord | Qt::ShiftModifier);
      EXPECT_DOUBLE_EQ(whitening(), 0.5);
      QTest::keyClick(window, Qt::Key_Z, chord);
      QTest::keyClick(window, Qt::Key_Y, chord);
      EXPECT_DOUBLE_EQ(whitening(), 0.5);
    }
    // Select all: the current photo and the two others beside it.
    session->setSelectedIndices({});
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(session->selectedIndices().size(), 2);
    QTest::keyPress(window, Qt::Key_Backslash);
    EXPECT_TRUE(session->compareHeld());
    QTest::keyRelease(window, Qt::Key_Backslash);
    EXPECT_FALSE(session->compareHeld());
  }
  // The sidecar writes of the undos and redos end before the test does: one
  // write more of the same photo comes after them.
  EXPECT_TRUE(testing_support::awaitFuture(session->saveCurrentXmp()));
}

}  // namespace
}  // namespace zv
