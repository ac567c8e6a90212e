// The promotion pills of the main title bar and the "HOT" badge of the
// navigation rail.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include "page/component/promo/promo_sweep_painter.h"

namespace zv {

// The pill frame: border, diagonal gradient from white to the accent, a glow
// while hovered, all eased over 180 ms; with sweep, a 2600 ms light band.
class TitlePromoShell : public QWidget {
  Q_OBJECT
 public:
  TitlePromoShell(QColor accent, bool sweep, QWidget* content, QWidget* parent = nullptr);
  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }
  bool sweeps() const { return sweep_.state() == QAbstractAnimation::Running; }
  double hoverAmount() const { return hoverT_; }
  // The endless sweep, for a test's picture to pause: paused, no band shows.
  QAbstractAnimation* testingSweep() { return &sweep_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor accent_;
  bool hovered_ = false;
  double hoverT_ = 0;  // 0 resting .. 1 hovered, animated
  QVariantAnimation hoverAnim_;
  QVariantAnimation sweep_;
  PromoSweepPainter sweepPainter_;
};

enum class PromoGlyph { album, shop, pick, deliver };

// A glyph and a 12-pixel semi-bold label; white when hovered, 92 % otherwise.
class PromoStep : public QWidget {
  Q_OBJECT
 public:
  PromoStep(PromoGlyph glyph, const QString& label, int spacing, QWidget* parent = nullptr);
  void setHovered(bool hovered);
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PromoGlyph glyph_;
  QString label_;
  int spacing_;
  bool hovered_ = false;
};

// "AI相册排版" on the lime accent, no sweep.
QWidget* makeTitleAlbumPromo(QWidget* parent = nullptr);
// "开店" > "选片" > "交付" on the green accent, with the sweep.
QWidget* makeTitleServicePromo(QWidget* parent = nullptr);

// "HOT" in white on an orange-to-red pill.
class NavHotBadge : public QWidget {
  Q_OBJECT
 public:
  explicit NavHotBadge(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zv
