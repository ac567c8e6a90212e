// One photo of a matting strip: 80 x 80, cover fit, framed in green while
// it is the one shown; with a remove action, a remove button while hovered.
// A photo no decoder reads in full says so and why.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace zv {

class FadeInImageWidget;

class PmPhotoThumb : public QWidget {
  Q_OBJECT
 public:
  // No `onRemove`: no remove button.
  PmPhotoThumb(const QString& path, std::function<void()> onSelect, std::function<void()> onRemove, QWidget* parent);
  void setCurrent(bool current);
  void setRemovable(bool removable);
  // Why its picture could not be shown ("图片已损坏或格式不受支持"); empty
  // while it loads or once shown.
  QString unreadableReason() const;

 protected:
  bool event(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> on_select_;
  QPushButton* remove_ = nullptr;
  FadeInImageWidget* image_ = nullptr;
  bool current_ = false;
  bool removable_ = true;
};

}  // namespace zv
