#include "page/component/window/app_view.h"

#include "page/component/common/box_layouts.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

AppView::AppView(QWidget* parent) : QWidget(parent) {
  columnLayout(this, {0, 0, 0, 0}, 0);
  setFocusPolicy(Qt::StrongFocus);
}

void AppView::setRoot(QWidget* root) {
  if (root_) {
    layout()->removeWidget(root_);
    root_->deleteLater();
  }
  root_ = root;
  if (root) layout()->addWidget(root);
}

void AppView::runAfterNextFrame(std::function<void()> callback) {
  frame_callbacks_.push_back(std::move(callback));
  if (isVisible()) {
    update();
  } else {
    QTimer::singleShot(0, this, [this] { flushFrameCallbacks(); });
  }
}

void AppView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!frame_callbacks_.empty()) {
    // After the frame, not inside it: callbacks may resize or hide windows.
    QTimer::singleShot(0, this, [this] { flushFrameCallbacks(); });
  }
}

void AppView::flushFrameCallbacks() {
  auto callbacks = std::move(frame_callbacks_);
  frame_callbacks_.clear();
  for (auto& cb : callbacks) cb();
}

}  // namespace zv

#include "moc_app_view.cpp"
