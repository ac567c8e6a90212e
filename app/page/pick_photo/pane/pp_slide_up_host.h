// Holds one widget filling it inside its margins. A widget that replaces
// another slides up into place from 10 % of its height below over 200 ms
// with an ease-out curve; the one it replaces goes at once.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace zv {

inline constexpr int kPpSlideUpMs = 200;
inline constexpr double kPpSlideUpFrom = 0.1;

class PpSlideUpHost : public QWidget {
  Q_OBJECT
 public:
  explicit PpSlideUpHost(QWidget* parent = nullptr);
  // Shows [content] (made a child here) in place of the one before, which
  // is deleted; the first content shows at once.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  QVariantAnimation& slide() { return slide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPointer<QWidget> content_;
  QVariantAnimation slide_;
  double offset_ = 0;  // of the content's height, below its place
};

}  // namespace zv
