/*
 * Tests four separate controls: the desktop drop target, the lazy project grid, the three-way
 * switch and the tool tip colours. The drop tests share a fixture that sends drag events straight
 * to the target and records each list of paths handed over. The others build their widget on the
 * spot and compare layout numbers, reported presses or rendered pixels.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QLabel>
#include <QScrollBar>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/flat_triple_switch.h"
#include "page/component/controls/lazy_project_list_grid.h"
#include "page/component/controls/tool_tip_look.h"
#include "page/component/dialog/dialog_route.h"
#include "widget_probe.h"

namespace zv {

namespace {

struct DropFixture : ::testing::Test {
  void SetUp() override {
    window.resize(600, 400);
    target = new DesktopImageDropTarget(new QLabel(QStringLiteral("拖入照片")), [this](const QStringList& paths) {
      // Each drop adds one list, so the tests can tell the number of calls from the number of
      // paths.
      dropped.append(paths);
      return QtFuture::makeReadyFuture();
    }, std::nullopt, &window);
    target->resize(600, 400);
    window.show();
  }
  // Returns whether the drag was accepted on entry.
  bool dragIn(QMimeData& mime) {
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the accepted flag can be read right after it.
    QCoreApplication::sendEvent(target, &enter);
    return enter.isAccepted();
  }
  void drop(QMimeData& mime) {
    QDropEvent ev(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &ev);
  }
  // The caller owns the returned data and must keep it alive while the events that point to it are
  // in use; the tests hold it in a unique_ptr.
  static QMimeData* files(const QStringList& paths) {
    auto* m = new QMimeData;
    QList<QUrl> urls;
    for (const auto& p : paths) urls.append(QUrl::fromLocalFile(p));
    m->setUrls(urls);
    return m;
  }
  QWidget window;
  DesktopImageDropTarget* target = nullptr;
  QList<QStringList> dropped;
};

}  // namespace

TEST_F(DropFixture, HighlightsWhileOverAndHandsAllPathsUnfiltered) {
  std::unique_ptr<QMimeData> mime(files({"/photos/a.jpg", "/photos/album", "/photos/notes.txt"}));
  EXPECT_TRUE(dragIn(*mime));
  EXPECT_TRUE(target->isDragging());
  EXPECT_TRUE(target->highlight()->isVisible());
  EXPECT_EQ(target->highlight()->geometry(), target->rect());
  drop(*mime);
  EXPECT_FALSE(target->isDragging());
  ASSERT_EQ(dropped.size(), 1);
  // The folder and the text file come through in their original order: choosing what counts as a
  // photo is left to the callback.
  EXPECT_EQ(dropped[0], QStringList({"/photos/a.jpg", "/photos/album", "/photos/notes.txt"}));
  QDragLeaveEvent leave;
  // Enters again so that there is a highlight for the leave event to clear; the drop above already
  // cleared the first one.
  dragIn(*mime);
  QCoreApplication::sendEvent(target, &leave);
  EXPECT_FALSE(target->isDragging());
}

TEST_F(DropFixture, EmptyDropDoesNotCallBack) {
  QMimeData text;
  text.setText(QStringLiteral("不是文件"));
  // Text is not refused on entry, as acceptance depends on the page's state and not on the
  // payload; the drop then yields no paths and the callback is skipped.
  dragIn(text);
  drop(text);
  EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(DropFixture, DialogOverThePageSwitchesDroppingOff) {
  auto done = showMyDialog(&window, [](DialogRoute*) { return new QLabel(QStringLiteral("对话框")); });
  std::unique_ptr<QMimeData> mime(files({"/photos/a.jpg"}));
  EXPECT_FALSE(dragIn(*mime));
  EXPECT_FALSE(target->isDragging());
  drop(*mime);
  EXPECT_TRUE(dropped.isEmpty());
  // With the route popped, the next drag must be accepted at once, without a turn of the event
  // loop in between.
  DialogRoute::openRoutes(&window).first()->pop();
  EXPECT_TRUE(dragIn(*mime));
}

TEST_F(DropFixture, DisabledTargetNeverHighlights) {
  target->setEnabledForDrops(false);
  std::unique_ptr<QMimeData> mime(files({"/photos/a.jpg"}));
  EXPECT_FALSE(dragIn(*mime));
  EXPECT_FALSE(target->isDragging());
  EXPECT_FALSE(target->acceptDrops());
}

TEST(LazyProjectListGrid, ColumnsFromWidth) {
  struct Case {
    double width;
    int columns;
    double cellWidth;
  };
  // The expected values fit 40 px taken off the width and 20 px between columns: 700 - 40 - 2 * 20
  // = 620, shared by 3. At 679 a third column would leave cells of 199.67 px, just under 200, so
  // there are 2 of (639 - 20) / 2 = 309.5. At 40 nothing is left, yet one column remains.
  const Case cases[] = {{700, 3, 620.0 / 3}, {679, 2, 309.5}, {459, 1, 419}, {40, 1, 0}, {1000, 4, 225}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const GridLayoutSpec s = computeGridLayout(c.width, 260);
    EXPECT_EQ(s.columns, c.columns);
    EXPECT_NEAR(s.cellWidth, c.cellWidth, 1e-9);
    // Height follows width at 260 to 200, so a 225 px cell is 292.5 px high.
    EXPECT_NEAR(s.estimatedItemHeight, c.cellWidth * 260 / 200, 1e-9);
    EXPECT_NEAR(s.aspect, 200.0 / 260, 1e-12);
  }
}

TEST(LazyProjectListGrid, BuildsOnlyNearVisibleCardsAndChangesColumnsOneFrameLater) {
  QList<QSizeF> sizes;
  LazyProjectListGrid grid(
      500,
      [&](int index, double w, double h) {
        sizes.append({w, h});
        return new QLabel(QString::number(index));
      },
      200);
  // The scroll bar's width is added on top, so that about 700 px remain for the cards.
  grid.resize(700 + grid.verticalScrollBar()->sizeHint().width(), 600);
  grid.show();
  QCoreApplication::processEvents();
  const int cols = grid.columns();
  ASSERT_GE(cols, 2);
  const int built = grid.builtIndices().size();
  EXPECT_GT(built, 0);
  EXPECT_LT(built, 500);  // lazily
  EXPECT_EQ(grid.builtIndices().first(), 0);
  EXPECT_EQ(grid.gridKey(), QStringLiteral("lazy_grid_%1_500").arg(cols));
  // A resize that changes the column count applies after the frame.
  grid.resize(grid.width() + 300, 600);
  // Read before events are processed: the old count must still hold here, and the new one only
  // after the next turn.
  EXPECT_EQ(grid.columns(), cols);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.columns(), cols + 1);
}

TEST(FlatTripleSwitch, PressReportsIndexAlsoWhenSelectedAndDisabledIgnoresInput) {
  QList<int> picks;
  FlatTripleSwitch sw({"默认", "左起", "右起"}, [&](int i) { picks.append(i); }, 1);
  sw.show();
  // Three cells of 56 px plus 4 px make 172 px.
  EXPECT_EQ(sw.size(), QSize(3 * 56 + 4, 30));
  QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.cellRect(0).center());
  QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.cellRect(1).center());
  QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.cellRect(2).center());
  // Index 1 was passed in as the selected one, and its press is reported like the others.
  EXPECT_EQ(picks, QList<int>({0, 1, 2}));
  FlatTripleSwitch off({"重复", "标准", "相似"}, [&](int i) { picks.append(i); }, 0, false);
  off.show();
  QTest::mouseMove(&off, off.cellRect(2).center());
  QTest::mouseClick(&off, Qt::LeftButton, {}, off.cellRect(2).center());
  // Both switches append to the same list, so a count still at 3 means the disabled one reported
  // nothing.
  EXPECT_EQ(picks.size(), 3);
  EXPECT_EQ(off.hoveredIndex(), -1);
}

// A tip shows dark with light text, like the pages, in the screenshot of
// the window it stands over.
TEST(ToolTipLook, TipsAreDarkWithLightText) {
  installToolTipLook();
  QWidget window;
  window.resize(300, 200);
  window.show();
  QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("重置为默认值"), &window);
  QWidget* tip = nullptr;
  ASSERT_TRUE(testing_support::awaitCondition(
      [&] {
        // The tip is a top-level window of its own, not a child of the test window, so it is
        // searched for among all of them.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->windowType() == Qt::ToolTip && w->isVisible()) tip = w;
        return tip != nullptr;
      },
      "tool tip"));
  const QImage seen = testing_support::grabAsSeen(&window);
  testing_support::saveImageShot(seen, QStringLiteral("controls/tool_tip"));
  // The tip's position is global and is mapped into the grabbed window; 3 px inwards keeps the
  // sample off the tip's border.
  const QPoint corner = window.mapFromGlobal(tip->pos()) + QPoint(3, 3);
  EXPECT_LT(seen.pixelColor(corner).lightness(), 80);
  const QImage own = tip->grab().toImage();
  // Where the glyphs fall depends on the font, so the lightest pixel of the whole tip stands for
  // the text colour.
  int lightest = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) lightest = std::max(lightest, own.pixelColor(x, y).lightness());
  EXPECT_GT(lightest, 200);  // the text
  QToolTip::hideText();
}

}  // namespace zv
