/*
 * Builds the rail's list afresh from the selected pane's index and the shell's callbacks. A pane
 * entry passes its own number to selectPane and is selected when that number equals paneIndex; a
 * page entry carries just its opener.
 */
#include "page/app/app_nav_rail.h"

namespace zv {

namespace {

NavRailEntry paneEntry(int paneIndex, int pane, const AppNavRailActions& actions, const char* label, IconNames normal,
                       IconNames selected, bool hot = false) {
  NavRailEntry e;
  e.selected = paneIndex == pane;
  // The callback is copied into the entry, which may thus outlive `actions`. With an empty
  // callback a press does nothing.
  e.onPressed = [select = actions.selectPane, pane] {
    if (select) select(pane);
  };
  e.iconFontUnselected = normal;
  e.iconFontSelected = selected;
  e.label = QString::fromUtf8(label);
  e.showHotBadge = hot;
  return e;
}

NavRailEntry pageEntry(const std::function<void()>& open, const char* label, IconNames normal, IconNames selected) {
  NavRailEntry e;
  e.onPressed = open;
  e.iconFontUnselected = normal;
  e.iconFontSelected = selected;
  e.label = QString::fromUtf8(label);
  return e;
}

}  // namespace

QList<NavRailEntry> appNavRailEntries(int paneIndex, const AppNavRailActions& a) {
  using I = IconNames;
  // Pane 6 is put together by hand because it shows a window glyph instead of a pair of icon font
  // glyphs.
  NavRailEntry tools;
  tools.selected = paneIndex == 6;
  tools.onPressed = [select = a.selectPane] {
    if (select) select(6);
  };
  tools.fluentIcon = WindowGlyph::gridView;
  tools.label = QStringLiteral("其他工具");
  // The numbers are pane indexes, not positions: paneIndex 7 highlights the seventh pane entry,
  // and an index outside 0 to 8 highlights none.
  return {
      paneEntry(paneIndex, 0, a, "选片交付", I::kuaisuxuanpian, I::kuaisuxuanpian_2),
      NavRailEntry::makeDivider(),
      paneEntry(paneIndex, 1, a, "人脸分片", I::renlianfenpian, I::a_renlianfenpian_2),
      paneEntry(paneIndex, 2, a, "合影名单", I::heyingmingdan, I::heyingmingdan_2),
      paneEntry(paneIndex, 3, a, "最佳合照", I::hezhaohuanlian, I::hezhaohuanlian_2, true),
      NavRailEntry::makeDivider(),
      paneEntry(paneIndex, 4, a, "人像初修", I::renxiangcuxiu, I::a_renxiangcuxiu_2),
      paneEntry(paneIndex, 5, a, "AI挑图", I::zhinengshanxuan, I::a_zhinengshanxuan_2),
      paneEntry(paneIndex, 7, a, "穿帮修复", I::chuanbangxiufu, I::chuanbangxiufu_2),
      paneEntry(paneIndex, 8, a, "人像抠图", I::renxiangkoutu, I::renxiangkoutu_2),
      NavRailEntry::makeDivider(),
      pageEntry(a.openFaceRestoration, "人脸超清", I::renlianchaoqing, I::renlianchaoqing_2),
      pageEntry(a.openSuperResolution, "图像超分", I::tuxiangchaofen, I::a_tuxiangchaofen_2),
      NavRailEntry::makeDivider(),
      tools,
  };
}

}  // namespace zv
