// The roster list's name search: the dialog "按名字搜索" and the header's
// control, a search button while no keyword is set and otherwise a chip of
// the keyword with a small round clear button on its corner.
#pragma once

#include <QFuture>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

// Modal over [context]'s window, prefilled with [current]: "确定" (or Enter)
// gives the trimmed text, "清除筛选" (shown only with a keyword) gives "",
// "取消" or Escape none.
QFuture<std::optional<QString>> showRosterNameSearchDialog(QWidget* context, const QString& current);

class GprRosterSearchControl : public QWidget {
  Q_OBJECT
 public:
  // [open] runs on the button or the chip; [clear] on the chip's clear button.
  GprRosterSearchControl(std::function<void()> open, std::function<void()> clear, QWidget* parent = nullptr);

  void setKeyword(const QString& keyword);
  void setBusy(bool busy);
  QPushButton* searchButton() const { return search_; }
  QPushButton* chip() const { return chip_; }
  QPushButton* clearButton() const { return clear_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPushButton* search_;
  QPushButton* chip_;
  QPushButton* clear_;
  QString keyword_;
};

}  // namespace zv
