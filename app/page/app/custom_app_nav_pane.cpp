/*
 * Builds a scrolling column of tiles and dividers beside a content widget and keeps it in step
 * with a list of entries. setEntries compares the list with rows_: if the shape matches, the
 * existing tiles take the new entries, otherwise rebuild replaces every row. A tile derives its
 * label lines, its height and its painting from its entry. Badges are siblings of the tiles inside
 * the scrolled list, so an event filter moves them when the layout moves their tile.
 */
#include "page/app/custom_app_nav_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/component/promo/title_promos.h"

namespace zv {

namespace {

// The rail leaves 88 - 2 * 10 = 68 pixels, so the cap of 64 decides; the label then gets 64 - 2 *
// 4 = 56.
int tileWidth() { return qMin(nav_rail::kTileMaxWidth, nav_rail::kRailWidth - 2 * nav_rail::kTileSideInset); }
int labelWidth() { return tileWidth() - 2 * nav_rail::kLabelPadding; }

// A 1-pixel line fading in from and out to transparent, 10 pixels in on every side.
class NavRailDivider : public QWidget {
 public:
  explicit NavRailDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(2 * nav_rail::kDividerMargin + 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double left = nav_rail::kDividerMargin;
    const double right = width() - nav_rail::kDividerMargin;
    // At a width of 20 or less the two margins meet and no line is left to draw.
    if (right <= left) return;
    QLinearGradient g(left, 0, right, 0);
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(0.5, nav_rail::divider());
    g.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(left, nav_rail::kDividerMargin, right - left, 1), g);
  }
};

}  // namespace

QFont nav_rail::labelFont() { return theme::font(11); }

// Lets QTextLayout find the breaks, then cuts the lines out of the label by position. An empty
// label or a width of zero or less gives no lines.
QStringList railLabelLines(const QString& label, const QFont& font, int width) {
  QStringList lines;
  if (label.isEmpty() || width <= 0) return lines;
  const QFontMetrics metrics(font);
  QTextLayout layout(label, font);
  QTextOption option;
  // Breaks between words where possible, but inside a word too long for the line, so that one long
  // word cannot overflow the tile.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set first: textStart and textLength describe the line only once it has
    // been filled.
    line.setLineWidth(width);
    if (lines.size() == 1) {
      // The last line takes whatever is left, elided.
      lines << metrics.elidedText(label.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
      break;
    }
    lines << label.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

NavRailButton::NavRailButton(const NavRailEntry& entry, QWidget* parent) : HoverRepaint(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setFixedWidth(tileWidth());
  // The entry is copied before the call: the press may hand this button a new entry.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // setEntry assigns entry_, which would destroy the stored function while it is still running;
    // the local copy outlives the call.
    const std::function<void()> press = entry_.onPressed;
    if (press) press();
  });
  setEntry(entry);
}

// Also the path for updates in place. The lines must be computed before the height, because
// sizeHint counts them: going from one line to two makes the tile one line spacing taller.
void NavRailButton::setEntry(const NavRailEntry& entry) {
  entry_ = entry;
  setText(entry.label);
  setAccessibleName(entry.label);
  lines_ = railLabelLines(entry.label, nav_rail::labelFont(), labelWidth());
  setFixedHeight(sizeHint().height());
  update();
}

int NavRailButton::iconSize() const { return entry_.fluentIcon ? nav_rail::kGlyphSize : nav_rail::kIconSize; }

QSize NavRailButton::sizeHint() const {
  const int lineHeight = QFontMetrics(nav_rail::labelFont()).lineSpacing();
  // An empty label still reserves one line, so the tile keeps the height of a one-line tile.
  const int labelHeight = int(qMax<qsizetype>(1, lines_.size())) * lineHeight;
  return QSize(tileWidth(), 2 * nav_rail::kTilePadding + iconSize() + nav_rail::kIconLabelGap + labelHeight);
}

void NavRailButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Selection wins over hover, here and for the text colour, so a selected tile looks the same
  // under the pointer.
  const QColor fill = entry_.selected ? nav_rail::tileFillSelected()
                                      : (isHovered() ? nav_rail::tileFillHovered() : nav_rail::tileFill());
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()), 4, 4);
  p.fillPath(tile, fill);

  const QColor textColor =
      entry_.selected ? nav_rail::textSelected() : (isHovered() ? nav_rail::textHovered() : nav_rail::text());
  const int s = iconSize();
  const QRectF iconBox((width() - s) / 2.0, nav_rail::kTilePadding, s, s);
  // A system glyph takes precedence over the icon set. With neither given, the icon's space stays
  // empty and the label keeps its place.
  if (entry_.fluentIcon) {
    paintWindowGlyph(p, *entry_.fluentIcon, iconBox, s, textColor);
  } else if (const auto icon = entry_.selected ? entry_.iconFontSelected : entry_.iconFontUnselected) {
    p.drawPixmap(iconBox.topLeft(), IconFont::pixmap(*icon, {}, s, devicePixelRatioF()));
  }

  p.setFont(nav_rail::labelFont());
  p.setPen(textColor);
  // Must be the same line spacing as in sizeHint, or the lines would no longer fit the fixed
  // height.
  const int lineHeight = QFontMetrics(nav_rail::labelFont()).lineSpacing();
  double y = iconBox.bottom() + nav_rail::kIconLabelGap;
  for (const QString& line : lines_) {
    p.drawText(QRectF(nav_rail::kLabelPadding, y, labelWidth(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               line);
    y += lineHeight;
  }
}

// A null content is allowed and leaves the rail alone in the row.
CustomAppNavPane::CustomAppNavPane(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
  auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("navRail"));
  scroll_->setFixedWidth(nav_rail::kRailWidth);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A thin bar over the dark rail instead of the platform's wide light one.
  scroll_->setStyleSheet(QStringLiteral(
      "#navRail{background:transparent;border:none;}"
      "#navRail QScrollBar:vertical{width:4px;background:transparent;margin:0;}"
      "#navRail QScrollBar::handle:vertical{background:rgba(255,255,255,0.18);border-radius:2px;min-height:24px;}"
      "#navRail QScrollBar::add-line:vertical,#navRail QScrollBar::sub-line:vertical{height:0;}"
      "#navRail QScrollBar::add-page:vertical,#navRail QScrollBar::sub-page:vertical{background:transparent;}"));
  scroll_->viewport()->setAutoFillBackground(false);
  list_ = new QWidget;
  column_ = columnLayout(list_, {0, nav_rail::kListTop, 0, nav_rail::kListBottom}, nav_rail::kEntrySpacing);
  // The stretch stays last and takes the spare height, so the rows keep to the top; rebuild
  // inserts in front of it.
  column_->addStretch(1);
  scroll_->setWidget(list_);
  // setWidget turns the background on; the rail shows the surface below.
  list_->setAutoFillBackground(false);
  row->addWidget(scroll_);
  if (content_) row->addWidget(content_, 1);
}

// Compares only what an update in place cannot change: the number of rows, their kinds, the labels
// and the presence of a badge. Selection, icons and callbacks may differ. A row whose widget has
// been destroyed counts as a mismatch, and a badge flag on a divider is ignored.
bool CustomAppNavPane::sameShape(const QList<NavRailEntry>& entries) const {
  if (entries.size() != rows_.size()) return false;
  for (int i = 0; i < entries.size(); ++i) {
    const Row& row = rows_[i];
    const NavRailEntry& e = entries[i];
    if (!row.widget || row.divider != e.divider || (!e.divider && row.label != e.label) ||
        (row.badge != nullptr) != (!e.divider && e.showHotBadge))
      return false;
  }
  return true;
}

void CustomAppNavPane::setEntries(const QList<NavRailEntry>& entries) {
  if (!sameShape(entries)) {
    rebuild(entries);
    return;
  }
  for (int i = 0; i < entries.size(); ++i) {
    // Dividers fail the cast and are skipped, as they have nothing to update.
    if (auto* button = qobject_cast<NavRailButton*>(rows_[i].widget.data())) button->setEntry(entries[i]);
  }
}

// Replaces all rows, even if only one label differs.
void CustomAppNavPane::rebuild(const QList<NavRailEntry>& entries) {
  for (const Row& row : rows_) {
    if (row.widget) {
      column_->removeWidget(row.widget);
      // Deletion waits for the event loop, since this may run inside the click of the very button
      // being removed; hiding takes it off the screen at once.
      row.widget->hide();
      row.widget->deleteLater();
    }
    // The badge is a child of the list and not of its button, so it needs its own deletion.
    if (row.badge) row.badge->deleteLater();
  }
  rows_.clear();
  int at = 0;
  for (const NavRailEntry& e : entries) {
    Row row;
    row.divider = e.divider;
    if (e.divider) {
      row.widget = new NavRailDivider(list_);
      column_->insertWidget(at++, row.widget);
    } else {
      auto* button = new NavRailButton(e, list_);
      row.widget = button;
      row.label = e.label;
      column_->insertWidget(at++, button, 0, Qt::AlignHCenter);
      if (e.showHotBadge) {
        row.badge = new NavHotBadge(list_);
        // The layout gives the tile its final position later; the filter then places the badge
        // again.
        button->installEventFilter(this);
      }
    }
    row.widget->show();
    rows_ << row;
    if (row.badge) {
      row.badge->show();
      placeBadge(row);
    }
  }
}

// Puts the badge's right edge 2 pixels beyond the tile and its top 4 above it. For a tile at (12,
// 6) that is 64 wide, the right edge is at 12 + 64 + 2 = 78 and the top at 2.
void CustomAppNavPane::placeBadge(const Row& row) {
  if (!row.widget || !row.badge) return;
  const QRect tile = row.widget->geometry();
  row.badge->move(tile.x() + tile.width() + nav_rail::kBadgeShiftRight - row.badge->width(),
                  tile.y() - nav_rail::kBadgeRaise);
  row.badge->raise();
}

bool CustomAppNavPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    for (const Row& row : rows_) {
      if (row.widget == watched) placeBadge(row);
    }
  }
  // The event is only observed and still reaches the tile. Tiles from before a rebuild match no
  // row and change nothing.
  return QWidget::eventFilter(watched, event);
}

QList<NavRailButton*> CustomAppNavPane::buttons() const {
  QList<NavRailButton*> out;
  for (const Row& row : rows_) {
    if (auto* button = qobject_cast<NavRailButton*>(row.widget.data())) out << button;
  }
  return out;
}

int CustomAppNavPane::dividerCount() const {
  int n = 0;
  for (const Row& row : rows_) n += row.divider && row.widget ? 1 : 0;
  return n;
}

// Gives null both for a button without a badge and for one that is no longer in the rail.
NavHotBadge* CustomAppNavPane::hotBadge(const NavRailButton* button) const {
  for (const Row& row : rows_) {
    if (row.widget == button) return row.badge;
  }
  return nullptr;
}

}  // namespace zv

#include "moc_custom_app_nav_pane.cpp"
