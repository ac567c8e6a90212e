/*
 * Tests the rail from outside: how labels break, which changes keep the buttons and which replace
 * them, and the pixel geometry after layout. The label test calls railLabelLines directly, while
 * the pane tests feed entries through setEntries and read the result back from buttons, hotBadge
 * and the widget geometry.
 */
#include "page/app/custom_app_nav_pane.h"

#include "page/component/promo/title_promos.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zv {

namespace {

TEST(RailLabelLines, AtMostTwoLinesWithTheRestElided) {
  const QFont font = nav_rail::labelFont();
  const QFontMetrics metrics(font);
  // The label width of a 64-pixel tile with 4 pixels of padding on both sides.
  const int width = 56;
  struct Case {
    const char* label;
    int lines;
    bool elided;
  };
  // At about 11 pixels a character, 4 characters need 44 and fit one line, 8 need 88 and take two,
  // and 16 need 176, more than the 112 of two lines, so the end is elided.
  const Case cases[] = {{"", 0, false},
                        {"选片交付", 1, false},
                        {"选片交付选片交付", 2, false},
                        {"选片交付选片交付选片交付选片交付", 2, true},
                        {"Image tools of every kind", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString label = QString::fromUtf8(c.label);
    const QStringList lines = railLabelLines(label, font, width);
    ASSERT_EQ(lines.size(), c.lines);
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    // U+2026 is the ellipsis that elidedText appends.
    EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)), c.elided);
    // Nothing is lost unless elided.
    if (!c.elided) {
      // Spaces are left out of the comparison because each line is trimmed at its break.
      EXPECT_EQ(lines.join(QString()).remove(' '), QString(label).remove(' '));
    }
  }
}

NavRailEntry button(const QString& label, bool selected, std::function<void()> press = {}, bool hot = false) {
  NavRailEntry e;
  e.label = label;
  e.selected = selected;
  e.onPressed = std::move(press);
  e.iconFontUnselected = IconNames::kuaisuxuanpian;
  e.iconFontSelected = IconNames::kuaisuxuanpian_2;
  e.showHotBadge = hot;
  return e;
}

// A press may hand the rail new entries (the shell's state changed): the
// pressed button must survive it and show the new state.
TEST(CustomAppNavPane, SameRowsUpdateInPlaceOtherRowsRebuild) {
  CustomAppNavPane pane(new QWidget);
  pane.resize(600, 500);
  int selected = 0;
  // Declared before the entries because their callbacks call it, and filled in afterwards because
  // it calls entries itself.
  std::function<void()> refresh;
  auto entries = [&] {
    return QList<NavRailEntry>{button("一", selected == 0, [&] { selected = 0, refresh(); }),
                               NavRailEntry::makeDivider(),
                               button("二", selected == 1, [&] { selected = 1, refresh(); }, true)};
  };
  refresh = [&] { pane.setEntries(entries()); };
  refresh();
  pane.show();
  const QList<NavRailButton*> before = pane.buttons();
  ASSERT_EQ(before.size(), 2);
  EXPECT_EQ(pane.dividerCount(), 1);
  EXPECT_FALSE(pane.hotBadge(before[0]));
  EXPECT_TRUE(pane.hotBadge(before[1]));

  // click runs the callback synchronously, so setEntries is called while the button is still
  // handling its press.
  before[1]->click();
  EXPECT_EQ(selected, 1);
  // Compares pointers: the same button objects must still be in the rail.
  EXPECT_EQ(pane.buttons(), before);
  EXPECT_FALSE(before[0]->isSelected());
  EXPECT_TRUE(before[1]->isSelected());

  // Another label: a new row.
  QList<NavRailEntry> changed = entries();
  changed[0].label = QStringLiteral("三");
  pane.setEntries(changed);
  ASSERT_EQ(pane.buttons().size(), 2);
  EXPECT_EQ(pane.buttons()[0]->label(), "三");
  // The old button is only scheduled for deletion and still occupies its memory, so the new one
  // cannot have the same address.
  EXPECT_NE(pane.buttons()[0], before[0]);
  EXPECT_TRUE(pane.hotBadge(pane.buttons()[1]));
}

TEST(CustomAppNavPane, RailIs88WideAndTilesAtMost64) {
  auto* content = new QWidget;  // the pane takes it
  CustomAppNavPane pane(content);
  NavRailEntry glyph;
  glyph.label = QStringLiteral("其他工具");
  glyph.fluentIcon = WindowGlyph::gridView;
  pane.setEntries({button(QStringLiteral("选片交付"), true), glyph});
  pane.resize(800, 600);
  pane.show();
  // Lets pending layout events run before the geometry is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.rail()->width(), 88);
  EXPECT_EQ(content->geometry().left(), 88);
  const QList<NavRailButton*> buttons = pane.buttons();
  for (NavRailButton* b : buttons) {
    EXPECT_EQ(b->width(), 64);
    EXPECT_GE(b->x(), 10);
  }
  // 6 pixels above the first tile, 8 between tiles.
  EXPECT_EQ(buttons[0]->y(), 6);
  // QRect::bottom is y + height - 1, hence the extra 1: with height h the first tile ends at 5 +
  // h, the second starts at 14 + h, and 14 - 5 - 1 = 8.
  EXPECT_EQ(buttons[1]->y() - buttons[0]->geometry().bottom() - 1, 8);
  // The 21-pixel glyph makes the tile 3 pixels shorter than a 24-pixel icon.
  EXPECT_EQ(buttons[0]->height() - buttons[1]->height(), 3);
}

}  // namespace
}  // namespace zv
