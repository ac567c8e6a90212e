// Rows of the photo-list options flyouts (the pick page's and the smart
// pick's): a label column beside a control, a strip of segments sharing
// its width, and the segment button itself.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

#include "page/component/common/hover_repaint.h"

class QVariantAnimation;
class QWidget;

namespace zv {

// Width of the label column of every row whose label fits in it.
inline constexpr int kPickListFlyoutLabelWidth = 44;

// A hover-sensitive segment: a small icon and a label; the selected one is
// filled and bordered in the accent green. Looks change over 120 ms.
class PickListSegButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  // [icon] may be null (the label alone).
  PickListSegButton(const QString& label, QPixmap icon, bool selected, QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override;
  // 0 plain .. 1 selected; the look being shown (tests read it).
  double selectedBlend() const { return blend_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateTo(double target);

  QPixmap icon_;
  bool selected_ = false;
  double blend_ = 0;
  QVariantAnimation* animation_ = nullptr;
};

// [label] in a column 44 wide, [control] filling the rest of the row.
QWidget* pickListFlyoutRow(QWidget* control, const QString& label, QWidget* parent = nullptr);
// A strip in which every button takes an equal share of the width.
QWidget* pickListSegmentBar(const QList<QAbstractButton*>& buttons, QWidget* parent = nullptr);
// A segment that calls [onPressed] on a click.
PickListSegButton* pickListSegBtn(const QString& label, QPixmap icon, bool selected,
                                  std::function<void()> onPressed, QWidget* parent = nullptr);

}  // namespace zv
