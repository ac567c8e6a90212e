// The roster list's filter: the header's button, its label and a chevron,
// and the menu under it with "全部 (N)" and "未匹配 (M)", the chosen row in
// the hover look and semi-bold.
#pragma once

#include <QPushButton>
#include <QString>

#include <functional>

class QMenu;

namespace zv {

class AppFlyoutController;

class GprRosterFilterButton : public QPushButton {
  Q_OBJECT
 public:
  explicit GprRosterFilterButton(QWidget* parent = nullptr);
  void setLabel(const QString& label);
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

// Opens the menu through [flyout] 2 pixels under [anchor] over the window's
// faint backdrop; a chosen row closes it first, then [choose] gets 0 (all)
// or 1 (unmatched). Null when [anchor] is not laid out yet.
QMenu* openRosterFilterMenu(QWidget* anchor, AppFlyoutController* flyout, int filter, int allCount, int unmatchedCount,
                            std::function<void(int)> choose);

}  // namespace zv
