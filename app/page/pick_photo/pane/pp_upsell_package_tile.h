// One discount package in the package settings: badges "必选" and "推荐",
// the name, "照片张数: " with the count, the services, the price and a
// struck-through strike price; a right click or the more button (shown
// while hovered) opens "设为必选"/"取消必选", "设为推荐"/"取消推荐",
// "编辑" and "删除".
#pragma once

#include <QWidget>

#include <functional>

#include "data/pick_photo/pp_upsell_records.h"
#include "page/component/common/hover_repaint.h"

class QPushButton;
class QVBoxLayout;

namespace zv {

struct PpUpsellPackageTileActions {
  std::function<void()> toggleRequired;
  std::function<void()> toggleRecommended;
  std::function<void()> edit;
  std::function<void()> remove;
};

class PpUpsellPackageTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  PpUpsellPackageTile(const PpUpsellPackageFields& package, PpUpsellPackageTileActions actions,
                      QWidget* parent = nullptr);
  const PpUpsellPackageFields& package() const { return package_; }
  QPushButton* moreButton() const { return more_; }
  // The menu's texts, in order.
  QStringList menuTexts() const;
  void showMenuAt(const QPoint& globalPos);

 protected:
  void hoverChanged() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PpUpsellPackageFields package_;
  PpUpsellPackageTileActions actions_;
  QPushButton* more_;
};

// A service chip in accent green.
QWidget* ppServiceChip(const QString& text, QWidget* parent);
// The three-dot button of a hovered card, hidden but keeping its place.
QPushButton* ppHoverMoreButton(QWidget* parent, const QString& name);
// The price in accent green and, above 0, the strike price struck through;
// object names [prefix] + "Price" and "Strike".
void ppAddPriceLabels(QVBoxLayout* column, QWidget* parent, qint64 cents, std::optional<qint64> strikeCents,
                      int priceSize, int strikeSize, const QString& prefix);

}  // namespace zv
