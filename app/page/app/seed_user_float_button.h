// The seed-programme float button at the window's right edge: open, a poster
// leading to the programme page; folded, the narrow tab "成为种子". It only
// reports the user's wish; the shell keeps the folded state.
#pragma once

#include "page/app/seed_user_programme.h"

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace zv {

class SeedUserFloatButton : public QWidget {
  Q_OBJECT
 public:
  SeedUserFloatButton(SeedEnableConfig config, std::optional<qint64> photogId, bool collapsed,
                      std::function<void()> onCollapse, std::function<void()> onExpand, QWidget* parent = nullptr);

  // Rebuilt by the shell with new settings.
  void setConfig(const SeedEnableConfig& config, std::optional<qint64> photogId);
  void setCollapsed(bool collapsed);

  double foldValue() const { return fold_; }
  double measuredHeight() const { return measuredHeight_; }
  SeedFloatFrame frame() const { return seedFloatFrameAt(fold_, measuredHeight_); }
  // Sets the poster image (from the shared image cache, or by tests) and
  // measures it.
  void setPoster(const QImage& poster);
  // What a click at [pos] (widget coordinates) does: 0 none, 1 close,
  // 2 poster, 3 tab.
  int hitAt(const QPointF& pos) const;
  // Opens the programme page (the poster's click).
  void openProgrammePage();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRectF boxRect() const;
  QRectF closeRect() const;
  void loadPoster();
  void measure();

  SeedEnableConfig config_;
  std::optional<qint64> photogId_;
  std::function<void()> onCollapse_;
  std::function<void()> onExpand_;
  QVariantAnimation anim_;
  double fold_;
  double measuredHeight_ = kSeedPosterInitialHeight;
  bool tabHovered_ = false;
  bool closeHovered_ = false;
  QImage poster_;
};

}  // namespace zv
