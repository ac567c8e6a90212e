/*
 * Lays out, paints and hit-tests the grid of background presets. Every measure derives from the
 * cell width, which follows from the widget's width, and painting and clicking share cellRect(),
 * so a click lands on the cell that is seen. A click is only reported; the frame moves when the
 * owner calls setCurrent().
 */
#include "page/portrait_matting/pm_background_grid.h"

#include "constants/theme.h"
#include "page/portrait_matting/pm_background_painting.h"
#include "service/portrait_matting/pm_background_presets.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// The divisor is the column count, written as 4.0 to keep the fraction: a width of 303 leaves 297
// for the cells, 74.25 each.
double pmCellWidth(int width) { return (width - (PmBackgroundGrid::kColumns - 1) * PmBackgroundGrid::kColumnGap) / 4.0; }

}  // namespace

PmBackgroundGrid::PmBackgroundGrid(std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), on_choose_(std::move(onChoose)) {
  setObjectName(QStringLiteral("pmBackgroundGrid"));
  setCursor(Qt::PointingHandCursor);
}

int PmBackgroundGrid::heightForGridWidth(int width) {
  if (width <= 0) return 0;
  const double cellH = pmCellWidth(width) / kCellRatio;
  const int rows = (kPortraitMattingPresetCount + kColumns - 1) / kColumns;
  return int(std::ceil(rows * cellH + (rows - 1) * kRowGap));
}

int PmBackgroundGrid::wholeRowsHeight(int width, int height) {
  if (width <= 0 || height >= heightForGridWidth(width)) return height;
  // The last row has no gap below it, so one gap is added before dividing and taken off again
  // afterwards. At width 302 the pitch is about 107.7; a height of 400 holds floor(408 / 107.7) =
  // 3 rows, which end at 316.
  const double pitch = pmCellWidth(width) / kCellRatio + kRowGap;
  const int rows = int(std::floor((height + kRowGap) / pitch));
  if (rows < 1) return height;
  return std::min(height, int(std::ceil(rows * pitch - kRowGap)));
}

void PmBackgroundGrid::resizeEvent(QResizeEvent*) { setMinimumHeight(heightForGridWidth(width())); }

QRect PmBackgroundGrid::cellRect(int index) const {
  const double w = pmCellWidth(width());
  const double h = w / kCellRatio;
  const int row = index / kColumns, col = index % kColumns;
  // Rounding waits until the end, so fractions do not add up from row to row.
  return QRectF(col * (w + kColumnGap), row * (h + kRowGap), w, h).toRect();
}

void PmBackgroundGrid::setCurrent(int index) {
  if (current_ == index) return;
  current_ = index;
  update();
}

void PmBackgroundGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& presets = portraitMattingBackgroundPresets();
  for (int i = 0; i < presets.size(); ++i) {
    QRectF cell = cellRect(i);
    const bool chosen = i == current_;
    if (chosen) {
      p.setPen(QPen(theme::kAccentGreen, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell.adjusted(1, 1, -1, -1));
      // Label and swatch are both laid out from the shrunken cell, which keeps them clear of the
      // frame.
      cell = cell.adjusted(3, 3, -3, -3);
    }
    const QRectF label(cell.left(), cell.bottom() - kLabelHeight, cell.width(), kLabelHeight);
    const double side = std::min(cell.width(), cell.height() - kLabelHeight);
    const QRectF swatch(cell.center().x() - side / 2, cell.top(), side, side);
    paintPmBackground(p, swatch, presets[i], 6);
    p.fillRect(label, theme::white(0.1));
    p.setPen(theme::kText);
    p.setFont(theme::font(11));
    p.drawText(label, Qt::AlignCenter,
               p.fontMetrics().elidedText(presets[i].label, Qt::ElideRight, int(label.width()) - 4));
  }
}

void PmBackgroundGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click in a gap between cells matches none and chooses nothing.
  for (int i = 0; i < kPortraitMattingPresetCount; ++i) {
    if (cellRect(i).contains(event->position().toPoint())) {
      if (on_choose_) on_choose_(i);
      return;
    }
  }
}

}  // namespace zv

#include "moc_pm_background_grid.cpp"
