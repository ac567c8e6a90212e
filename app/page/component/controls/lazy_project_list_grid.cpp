/*
 * Lays out a scrolling grid of cards and builds their widgets only when they come near the
 * viewport. A resize computes the columns and cell size, relayoutItems sizes the canvas and moves
 * the existing cards, and buildVisible, which also runs on scrolling, fills the gaps. Built cards
 * stay until the item count or the number of columns changes. Nothing is placed before the first
 * resize has set a layout.
 */
#include "page/component/controls/lazy_project_list_grid.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace zv {

namespace {
constexpr double kMinCard = 200, kSpacing = 20, kSide = 20, kBottom = 20;
}

// Fits as many columns as the least card width allows, then widens the cells to fill the row and
// scales the height alike. An offered width of 700 leaves 660 between the sides: 680 / 220 gives 3
// columns of (660 - 40) / 3 = 206.7, and an item height of 300 becomes 310. A width too small for
// one card still gives one column.
GridLayoutSpec computeGridLayout(double offeredWidth, double itemHeight) {
  GridLayoutSpec s;
  const double w = std::max(0.0, offeredWidth - 2 * kSide);
  // n columns have only n - 1 gaps, so one spacing is added to the width before dividing.
  s.columns = std::max(1, int(std::floor((w + kSpacing) / (kMinCard + kSpacing))));
  s.cellWidth = (w - (s.columns - 1) * kSpacing) / s.columns;
  s.estimatedItemHeight = s.cellWidth * itemHeight / kMinCard;
  s.cellHeight = s.estimatedItemHeight;
  s.aspect = itemHeight > 0 ? kMinCard / itemHeight : 1;
  return s;
}

LazyProjectListGrid::LazyProjectListGrid(int itemCount, ItemBuilder itemBuilder, double itemHeight, QWidget* parent)
    : QScrollArea(parent), itemCount_(itemCount), builder_(std::move(itemBuilder)), itemHeight_(itemHeight) {
  estimatedItemHeight_ = itemHeight;
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  canvas_ = new QWidget;
  canvas_->setAttribute(Qt::WA_TranslucentBackground);
  setWidget(canvas_);
  viewport()->setAutoFillBackground(false);
}

QString LazyProjectListGrid::gridKey() const {
  return QStringLiteral("lazy_grid_%1_%2").arg(layout_.columns).arg(itemCount_);
}

void LazyProjectListGrid::setItemCount(int count) {
  if (count == itemCount_) return;
  itemCount_ = count;
  // A new count makes a new grid.
  for (auto& w : items_) delete w.data();
  items_.clear();
  relayoutItems();
}

QList<int> LazyProjectListGrid::builtIndices() const {
  QList<int> out;
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it.value()) out.append(it.key());
  std::sort(out.begin(), out.end());
  return out;
}

void LazyProjectListGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  computeAndSchedule();
}

void LazyProjectListGrid::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  buildVisible();
}

void LazyProjectListGrid::computeAndSchedule() {
  const GridLayoutSpec spec = computeGridLayout(viewport()->width(), itemHeight_);
  estimatedItemHeight_ = spec.estimatedItemHeight;
  if (!hasLayout_) {
    hasLayout_ = true;
    applyLayout(spec);
    return;
  }
  if (spec.columns == layout_.columns) {
    layout_ = spec;  // same columns: only the sizes follow
    relayoutItems();
    return;
  }
  // A column change shows one frame later.
  pending_ = spec;
  // Several resizes may queue several timers: the first to run measures the current width and
  // clears pending_, and the rest return. If the width has gone back to the old column count by
  // then, nothing is rebuilt.
  QTimer::singleShot(0, this, [this] {
    if (!pending_) return;
    const GridLayoutSpec next = computeGridLayout(viewport()->width(), itemHeight_);
    pending_.reset();
    if (next.columns != layout_.columns) applyLayout(next);
  });
}

void LazyProjectListGrid::applyLayout(const GridLayoutSpec& spec) {
  const bool columnsChanged = spec.columns != layout_.columns;
  layout_ = spec;
  // With other columns an index belongs in another cell, so the cards are dropped and built anew
  // at the new size.
  if (columnsChanged) {
    for (auto& w : items_) delete w.data();
    items_.clear();
  }
  relayoutItems();
}

void LazyProjectListGrid::relayoutItems() {
  if (!hasLayout_) return;
  // Rounds up to whole rows: 7 items in 3 columns take 3. With cells 310 high the canvas is then 3
  // * 310 + 2 * 20 + 20 = 990.
  const int rows = (itemCount_ + layout_.columns - 1) / layout_.columns;
  const double h = rows > 0 ? rows * layout_.cellHeight + (rows - 1) * kSpacing + kBottom : 0;
  canvas_->resize(viewport()->width(), int(std::ceil(h)));
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (!it.value()) continue;
    const int i = it.key(), r = i / layout_.columns, c = i % layout_.columns;
    it.value()->setGeometry(QRectF(kSide + c * (layout_.cellWidth + kSpacing), r * (layout_.cellHeight + kSpacing),
                                   layout_.cellWidth, layout_.cellHeight)
                                .toRect());
  }
  buildVisible();
}

// Covers the viewport and three estimated heights on either side. With rows 330 apart, a viewport
// of 600 and no scrolling, the span runs from -930 to 1530, which gives rows 0 to 4.
void LazyProjectListGrid::buildVisible() {
  if (!hasLayout_ || itemCount_ <= 0 || !builder_) return;
  const double top = verticalScrollBar()->value() - 3 * estimatedItemHeight_;
  const double bottom = verticalScrollBar()->value() + viewport()->height() + 3 * estimatedItemHeight_;
  const double rowH = layout_.cellHeight + kSpacing;
  const int firstRow = std::max(0, int(std::floor(top / rowH)));
  const int lastRow = int(std::floor(bottom / rowH));
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 0; c < layout_.columns; ++c) {
      const int i = r * layout_.columns + c;
      // Indices only grow from here, so the whole pass can end.
      if (i >= itemCount_) return;
      if (items_.value(i)) continue;
      QWidget* w = builder_(i, layout_.cellWidth, layout_.cellHeight);
      // A null result is not stored, so the builder is asked for that index again on the next
      // pass.
      if (!w) continue;
      w->setParent(canvas_);
      w->setGeometry(QRectF(kSide + c * (layout_.cellWidth + kSpacing), r * rowH, layout_.cellWidth,
                            layout_.cellHeight)
                         .toRect());
      // A child added to a parent that is already visible stays hidden until it is shown.
      w->show();
      items_.insert(i, w);
    }
  }
}

}  // namespace zv

#include "moc_lazy_project_list_grid.cpp"
