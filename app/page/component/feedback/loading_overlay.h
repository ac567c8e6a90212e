// The loading overlay's content: a black barrier over the whole window with
// the running-bear progress card in the middle. Escape gives back one
// reference; it does not run the cancel action.
#pragma once

#include <QWidget>

#include <functional>

#include "page/component/feedback/view_util_loading.h"

namespace zv {

class BearProgressDialog;

class LoadingOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingOverlay(QWidget* window);

  // Rebuilds from the current state and cancel action; the cancel button
  // stays the same widget while a cancel action is set.
  void rebuild(const LoadingUi& ui, std::function<void()> onCancel);
  BearProgressDialog* card() const { return card_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void place();
  BearProgressDialog* card_;
  std::function<void()> on_cancel_;
  bool hadCancel_ = false;
};

}  // namespace zv
