// The card of one info bar: severity icon, title, content and a close button.
#pragma once

#include <QFrame>
#include <functional>

#include "page/component/feedback/info_bar_text.h"

class QLabel;
class QToolButton;

namespace zv {

class InfoBarCard : public QFrame {
  Q_OBJECT
 public:
  InfoBarCard(const QString& title, const QString& content, InfoBarSeverity severity, std::function<void()> close,
              QWidget* parent = nullptr);

  QString title() const;
  QString content() const;
  InfoBarSeverity severity() const { return severity_; }
  QToolButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InfoBarSeverity severity_;
  QLabel* title_;
  QLabel* content_;
  QToolButton* close_;
};

}  // namespace zv
