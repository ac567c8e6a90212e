// The roster list before any person photo: the flow 合影 → 导入单人照 →
// 匹配名单 as three cards with pulsing arrows, and the instructions for the
// three ways of naming person photos. A card tap asks for the import menu
// under that card; while disabled the arrows rest and the cards are inert.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

namespace zv {

class GprEmptyIdImportGuide : public QWidget {
  Q_OBJECT
 public:
  using CardTap = std::function<void(QWidget* card)>;
  explicit GprEmptyIdImportGuide(CardTap onCardTap, QWidget* parent = nullptr);

  void setGuideEnabled(bool enabled);
  bool guideEnabled() const { return enabled_; }
  // 0.28 to 1 while enabled, 0.25 while disabled.
  double arrowOpacity() const;
  QWidget* card(int index) const { return cards_[index]; }
  // The arrow opacity at [phase] 0..1 of one 3200 ms cycle: up, then down.
  static double pulseAt(double phase);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CardTap on_card_tap_;
  bool enabled_ = true;
  QVariantAnimation pulse_;
  std::array<QWidget*, 3> cards_{};
  std::array<QWidget*, 2> arrows_{};
};

}  // namespace zv
