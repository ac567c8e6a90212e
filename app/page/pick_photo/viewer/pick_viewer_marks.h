// The marking controls of the pick viewers, for the title row and the
// compare cells: the pick check (or "删除" in pass mode), the star and flag
// bar, and the icon buttons of the tools.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "controller/pick_photo/local_photo.h"
#include "iconfont/icon_names.h"
#include "page/component/common/hover_repaint.h"

namespace zv {

// An icon of the icon font; white while enabled (or `lit`, or hovered when
// `hoverLights`), #888888 otherwise.
class PickViewerIconButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  PickViewerIconButton(IconNames icon, double iconSize, QWidget* parent = nullptr);
  void setLit(bool lit);
  void setHoverLights(bool on) { hover_lights_ = on; }
  void setIcon(IconNames icon);
  bool lit() const { return lit_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IconNames icon_;
  double icon_size_;
  bool lit_ = true;
  bool hover_lights_ = false;
};

// The pick check: a 17 px circle, green with a check when picked, and
// "已选" or "选择"; or the "删除" box of pass mode.
class PickViewerCheck : public QAbstractButton {
  Q_OBJECT
 public:
  PickViewerCheck(bool deleteBox, QWidget* parent = nullptr);
  void setPicked(bool picked);
  bool picked() const { return picked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool delete_box_;
  bool picked_ = false;
};

// Five stars, a separator (a line in the viewer of all photos, a gap in
// the other) and the two flags of one photo.
class PickViewerStarFlagBar : public QWidget {
  Q_OBJECT
 public:
  PickViewerStarFlagBar(bool lineSeparator, std::function<void(int stars)> onStars, std::function<void(int flag)> onFlag,
                        QWidget* parent = nullptr);
  void setMarks(int stars, int flag);
  QAbstractButton* starButton(int n) const { return stars_.value(n - 1); }
  QAbstractButton* flagButton(int f) const { return f == 1 ? accept_ : reject_; }

 private:
  QList<QAbstractButton*> stars_;
  PickViewerIconButton* accept_;
  PickViewerIconButton* reject_;
  int stars_value_ = 0;
  int flag_ = 0;
  std::function<void(int)> on_stars_;
  std::function<void(int)> on_flag_;
};

}  // namespace zv
