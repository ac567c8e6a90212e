// A discount package as a coupon the customer picks: the photo count on a
// red stub, the badges "必选" and "推荐", the name, up to five services and
// the price; a selected coupon has a green border and glow, which come and
// go over 180 ms.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "data/pick_photo/pp_upsell_records.h"
#include "page/component/common/hover_repaint.h"

namespace zv {

inline constexpr int kPpCouponLookMs = 180;

class PpUpsellPackagePickTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  PpUpsellPackagePickTile(PpProjectUpsellPackage package, bool selected, std::function<void()> onTap,
                          QWidget* parent = nullptr);
  const PpProjectUpsellPackage& package() const { return package_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // The service chips shown: at most five, then "+n".
  static QStringList shownServices(const QStringList& services);
  QSize sizeHint() const override { return {520, 104}; }
  // 0 looks unselected, 1 selected; between while the look changes.
  double selectedLook() const { return look_value_; }
  QVariantAnimation& lookAnimation() { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PpProjectUpsellPackage package_;
  bool selected_;
  std::function<void()> on_tap_;
  QVariantAnimation look_;
  double look_value_;
};

}  // namespace zv
