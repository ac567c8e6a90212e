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
  // A text button before the close button (for example "查看详情"); null
  // until one is added.
  QToolButton* actionButton() const { return action_; }
  void addAction(const QString& text, std::function<void()> onClick);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InfoBarSeverity severity_;
  QLabel* title_;
  QLabel* content_;
  QToolButton* close_;
  QToolButton* action_ = nullptr;
};

}  // namespace zv
