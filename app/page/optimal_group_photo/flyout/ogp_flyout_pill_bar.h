// The two-option pill bar of the face flyout: a black 32-pixel bar whose
// options share the width; the selected one sits on a lighter pill. Every
// tap reports its index, also a tap on the selected option.
#pragma once

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zv::ogp {

class OgpFlyoutPillBar : public QWidget {
  Q_OBJECT
 public:
  // Options whose index is in `newBadgeIndices` carry a red "NEW" badge.
  OgpFlyoutPillBar(QStringList labels, std::function<void(int)> onSelect, int selected,
                   QSet<int> newBadgeIndices = {}, QWidget* parent = nullptr);

  void setSelected(int index);
  int selected() const { return selected_; }
  // The option's rectangle in the bar (tests tap it).
  QRect optionRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QStringList labels_;
  std::function<void(int)> on_select_;
  int selected_ = 0;
  QSet<int> badges_;
};

}  // namespace zv::ogp
