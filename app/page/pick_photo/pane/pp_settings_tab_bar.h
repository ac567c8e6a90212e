// The tab bar of the pick settings dialogs: "基础设置", "安全设置" and
// "套餐设置", the shown one in green with an underline.
#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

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

}  // namespace zv
