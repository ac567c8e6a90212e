// The face section's tab bar: five equal tabs, the selected one framed.
#pragma once

#include <QList>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "page/portrait_retouch/panels/portrait/pr_portrait_rows.h"

namespace zv {

class PrFaceTab : public QWidget {
  Q_OBJECT
 public:
  PrFaceTab(PrFaceAdjustTab tab, QWidget* parent = nullptr);
  PrFaceAdjustTab tab() const { return tab_; }
  QString label() const;
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  void setOnTap(std::function<void()> onTap);
  // Border and label colours at the end of the running change.
  QColor borderColor() const;
  QColor textColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double selection() const;
  PrFaceAdjustTab tab_;
  bool selected_ = false;
  std::function<void()> onTap_;
  QVariantAnimation fade_;
};

class PrFaceTabBar : public QWidget {
  Q_OBJECT
 public:
  // `onSelect` runs for a tap on a tab other than the selected one.
  PrFaceTabBar(PrFaceAdjustTab selected, bool disabled, std::function<void(PrFaceAdjustTab)> onSelect,
               QWidget* parent = nullptr);
  void setup(PrFaceAdjustTab selected, bool disabled);
  PrFaceTab* tabAt(PrFaceAdjustTab tab) const { return tabs_[int(tab)]; }
  const QList<PrFaceTab*>& tabs() const { return tabs_; }

 private:
  QList<PrFaceTab*> tabs_;
  PrFaceAdjustTab selected_;
  bool disabled_ = false;
  std::function<void(PrFaceAdjustTab)> onSelect_;
};

}  // namespace zv
