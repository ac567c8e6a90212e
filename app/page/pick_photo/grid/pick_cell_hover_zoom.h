// The zoom of a pick cell's photo under the pointer: the hovered cell grows
// to 1.05 over 200 ms and the cell just left shrinks back at the same pace,
// each from wherever it stood.
#pragma once

#include <QObject>
#include <QVariantAnimation>

namespace zv {

inline constexpr int kPickHoverZoomMs = 200;
inline constexpr double kPickHoverZoomScale = 1.05;

class PickCellHoverZoom : public QObject {
  Q_OBJECT
 public:
  explicit PickCellHoverZoom(QObject* parent = nullptr);
  // The cell under the pointer now; -1 for none.
  void setHovered(int index);
  // The cells were laid out anew: nothing is zoomed.
  void reset();
  // 1 for a cell at rest, up to 1.05 for one fully grown.
  double scaleOf(int index) const;
  QVariantAnimation& growing() { return grow_; }
  QVariantAnimation& shrinking() { return shrink_; }

 signals:
  // A frame of [index]'s zoom changed.
  void changed(int index);

 private:
  double progressOf(int index) const;
  static void run(QVariantAnimation& animation, double from, double to);

  QVariantAnimation grow_;
  QVariantAnimation shrink_;
  int grow_index_ = -1;
  int shrink_index_ = -1;
};

}  // namespace zv
