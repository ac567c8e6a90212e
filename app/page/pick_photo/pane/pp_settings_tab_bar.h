// The tab bar of the pick settings dialogs: "基础设置", "安全设置" and
// "套餐设置", the shown one in green with an underline.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedWidget;

namespace zv {

class PpSettingsTabBar : public QWidget {
  Q_OBJECT
 public:
  explicit PpSettingsTabBar(QWidget* parent = nullptr);
  int current() const { return current_; }
  void setCurrent(int index);
  QPushButton* tab(int index) const { return tabs_.value(index); }

 signals:
  void tabChanged(int index);

 private:
  void restyle();
  QList<QPushButton*> tabs_;
  int current_ = 0;
};

// The tab bar over the three pages, each made the first time it is shown
// (a dialog opens in one turn) and kept alive after, with its edits and
// scroll position.
class PpSettingsTabs : public QWidget {
  Q_OBJECT
 public:
  PpSettingsTabs(int gap, std::function<QWidget*(int index)> makePage, QWidget* parent = nullptr);
  PpSettingsTabBar* bar() const { return bar_; }
  int current() const { return bar_->current(); }
  void showTab(int index);

 signals:
  void tabShown(int index);

 private:
  PpSettingsTabBar* bar_;
  QStackedWidget* pages_;
  std::function<QWidget*(int index)> make_page_;
  QList<QWidget*> made_;
};

}  // namespace zv
