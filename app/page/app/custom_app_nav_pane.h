// The navigation rail of the main shell (88 pixels wide, scrolling) beside
// the content area. The rail shows whatever entries it is given; the shell
// hands it a fresh list on every change of its state.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "iconfont/icon_names.h"
#include "page/component/common/hover_repaint.h"
#include "page/component/window_chrome/window_glyph.h"

class QScrollArea;
class QVBoxLayout;

namespace zv {

class NavHotBadge;

// Colours of the rail in the dark theme.
namespace nav_rail {
inline QColor tileFill() { return QColor(0, 0, 0, 0); }
inline QColor tileFillHovered() { return QColor(255, 255, 255, 13); }   // white at 5 %
inline QColor tileFillSelected() { return QColor(255, 255, 255, 20); }  // white at 8 %
inline QColor text() { return QColor(255, 255, 255, 204); }             // white at 80 %
inline QColor textHovered() { return QColor(255, 255, 255); }
inline QColor textSelected() { return QColor(0x00, 0xE6, 0x4B); }
inline QColor divider() { return QColor(255, 255, 255, 21); }  // white at 8 %

inline constexpr int kRailWidth = 88;
inline constexpr int kTileMaxWidth = 64;
inline constexpr int kTileSideInset = 10;
inline constexpr int kEntrySpacing = 8;
inline constexpr int kListTop = 6;
inline constexpr int kListBottom = 10;
inline constexpr int kIconSize = 24;
inline constexpr int kGlyphSize = 21;
inline constexpr int kIconLabelGap = 7;
inline constexpr int kTilePadding = 7;
inline constexpr int kLabelPadding = 4;
inline constexpr int kDividerMargin = 10;
// Where the "HOT" badge overlaps the tile's top-right corner.
inline constexpr int kBadgeRaise = 4;
inline constexpr int kBadgeShiftRight = 2;

// The label's font: 11 pixels.
QFont labelFont();
}  // namespace nav_rail

// One row of the rail: a divider, or a button (`railButton`).
struct NavRailEntry {
  bool divider = false;
  bool selected = false;
  std::function<void()> onPressed;
  std::optional<IconNames> iconFontUnselected;
  std::optional<IconNames> iconFontSelected;
  // A system glyph instead of the icon set (21 pixels, coloured like the label).
  std::optional<WindowGlyph> fluentIcon;
  QString label;
  bool showHotBadge = false;

  static NavRailEntry makeDivider() {
    NavRailEntry e;
    e.divider = true;
    return e;
  }
};

// The label broken into at most two lines of [width] pixels; the second
// line is elided when more text remains.
QStringList railLabelLines(const QString& label, const QFont& font, int width);

// A rail tile: rounded 4, fill by state, the icon, 7 pixels, the label.
class NavRailButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  explicit NavRailButton(const NavRailEntry& entry, QWidget* parent = nullptr);

  void setEntry(const NavRailEntry& entry);
  bool isSelected() const { return entry_.selected; }
  QString label() const { return entry_.label; }
  QStringList labelLines() const { return lines_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int iconSize() const;
  NavRailEntry entry_;
  QStringList lines_;
};

class CustomAppNavPane : public QWidget {
  Q_OBJECT
 public:
  // Takes [content] (the pane of the selected entry) into the area right of the rail.
  explicit CustomAppNavPane(QWidget* content, QWidget* parent = nullptr);

  // Shows [entries] top to bottom. Buttons are updated in place while the
  // rows keep their kinds and labels, so a press may change the state that
  // rebuilds the rail without deleting its own button.
  void setEntries(const QList<NavRailEntry>& entries);

  // The buttons, top to bottom, dividers left out.
  QList<NavRailButton*> buttons() const;
  int dividerCount() const;
  // The "HOT" badge of [button], or null.
  NavHotBadge* hotBadge(const NavRailButton* button) const;
  QScrollArea* rail() const { return scroll_; }
  QWidget* content() const { return content_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QPointer<QWidget> widget;
    QPointer<NavHotBadge> badge;
    bool divider = false;
    QString label;
  };
  bool sameShape(const QList<NavRailEntry>& entries) const;
  void rebuild(const QList<NavRailEntry>& entries);
  void placeBadge(const Row& row);

  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* column_;
  QWidget* content_;
  QList<Row> rows_;
};

}  // namespace zv
