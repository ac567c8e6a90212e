// The strip's arrow keys on the page as the photographer meets it: the
// project opened from the rail, a folder of photos brought in, a tile
// clicked, then a burst of Right presses 100 ms apart sent to the shown
// window. Each press moves the current photo one tile along the strip, the
// tile stays in view, the preview ends on the photo the last press chose,
// and the keys still work after the burst.
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "pr_page_walk.h"
#include "immediate_retouch_preview_engine.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zv {
namespace {

using testing_support::awaitCondition;

constexpr int kPhotos = 16;
constexpr int kBurst = 12;

class PrStripKeys : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions&, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_; };
  }

  // The current photo's place in the strip.
  static int position(PrProjectDetailPage* page) {
    return int(page->photoList()->visibleIndices().indexOf(page->session()->currentIndex()));
  }

  // The current photo's tile lies wholly inside the strip's view.
  static bool currentTileInView(PrProjectDetailPage* page) {
    auto* scroll = page->photoList()->findChild<QScrollArea*>(QStringLiteral("prPhotoStrip"));
    const int at = position(page);
    if (!scroll || at < 0 || at >= page->photoList()->tiles().size()) return false;
    QWidget* tile = page->photoList()->tiles()[at];
    const QRect inView(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
    if (!scroll->viewport()->rect().contains(inView)) {
      std::printf("tile %d at (%d,%d %dx%d), view %dx%d, bar %d of %d, strip %dx%d\n", at, inView.x(), inView.y(),
                  inView.width(), inView.height(), scroll->viewport()->width(), scroll->viewport()->height(),
                  scroll->horizontalScrollBar()->value(), scroll->horizontalScrollBar()->maximum(),
                  scroll->widget()->width(), scroll->widget()->height());
      return false;
    }
    return true;
  }

  testing_support::ImmediatePreviewEngine preview_;
};

TEST_F(PrStripKeys, EveryPressOfABurstMovesOnePhotoAndTheKeysWorkAfterIt) {
  generatePhotos(kPhotos);
  PrProjectDetailPage* page = openNewProjectPage(QStringLiteral("键盘"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importChosenFolder(page, openUploadMenu(page), kPhotos));
  PrProjectSession* session = page->session();
  QWindow* window = page->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QList<int> order = page->photoList()->visibleIndices();
  ASSERT_EQ(order.size(), kPhotos);

  // A click on the first tile, as the photographer starts: the strip takes the keys.
  QWidget* first = page->photoList()->tiles().first();
  QTest::mouseClick(window, Qt::LeftButton, {}, first->mapTo(page->window(), first->rect().center()));
  ASSERT_TRUE(awaitCondition([&] { return position(page) == 0; }, "first photo current"));
  auto* scroll = page->photoList()->findChild<QScrollArea*>(QStringLiteral("prPhotoStrip"));
  ASSERT_NE(scroll, nullptr);
  // The keys go to the window's focus, which the click left in the page.
  QWidget* focus = page->window()->focusWidget();
  EXPECT_TRUE(focus && (focus == page || page->isAncestorOf(focus)))
      << (focus ? focus->metaObject()->className() : "no focus");

  for (int k = 1; k <= kBurst; ++k) {
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(position(page), k) << "press " << k;
    QTest::qWait(100);
  }
  EXPECT_TRUE(currentTileInView(page)) << "the strip left the current tile out of view";
  // The preview settles on the photo of the last press.
  const QString last = session->images()[order[kBurst]].path;
  EXPECT_TRUE(awaitCondition(
      [&] { return session->xmpLoaded() && page->preview()->protocol().imagePath() == last; }, "last photo shown"));
  EXPECT_EQ(page->photoList()->currentFileName(), QFileInfo(last).fileName());

  // After the burst Right and Left still move one photo each.
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(position(page), kBurst + 1);
  QTest::keyClick(window, Qt::Key_Left);
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_EQ(position(page), kBurst - 1);
  EXPECT_TRUE(currentTileInView(page));

  // At the strip's end Right stays on the last photo; with Shift it moves nothing.
  for (int k = position(page); k < kPhotos; ++k) QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(position(page), kPhotos - 1);
  QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(position(page), kPhotos - 1);
  EXPECT_TRUE(currentTileInView(page));
  EXPECT_TRUE(awaitCondition(
      [&] {
        return session->xmpLoaded() &&
               page->preview()->protocol().imagePath() == session->images()[order[kPhotos - 1]].path;
      },
      "strip's last photo shown"));
}

}  // namespace
}  // namespace zv
