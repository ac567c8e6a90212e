// One of the two tabs over the login form: full white while active with a
// short green underline that scales in, dimmed otherwise.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace zv {

class LoginTab : public QAbstractButton {
  Q_OBJECT
 public:
  explicit LoginTab(const QString& text, QWidget* parent = nullptr);

  // Becoming active scales the underline in over 300 ms.
  void setActive(bool active);
  bool isActive() const { return active_; }
  // 0 (no underline) to 1 (full width).
  double underlineScale() const { return scale_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
  double scale_ = 0;
  QVariantAnimation grow_;
};

}  // namespace zv
