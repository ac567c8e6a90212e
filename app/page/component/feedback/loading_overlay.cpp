#include "page/component/feedback/loading_overlay.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/progress/bear_progress_dialog.h"

namespace zv {

LoadingOverlay::LoadingOverlay(QWidget* window) : QWidget(window) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  BearProgressDialog::Config config;
  card_ = new BearProgressDialog(config, {}, this);
  card_->setFixedWidth(220);
  layout->addWidget(card_, 0, Qt::AlignCenter);
  window->installEventFilter(this);
  place();
  raise();
  show();
  setFocus(Qt::OtherFocusReason);
}

void LoadingOverlay::rebuild(const LoadingUi& ui, std::function<void()> onCancel) {
  card_->setFixedWidth(qRound(ui.width));
  card_->setProgress(ui.progress);
  card_->setMessage(ui.message);
  const bool hasCancel = bool(onCancel);
  on_cancel_ = std::move(onCancel);
  // One button for as long as a cancel is offered: progress reports come
  // while the photographer presses it, and a button swapped out between
  // press and release would lose the click.
  if (hasCancel && !hadCancel_) {
    card_->setActions({BearProgressDialog::cancelButton([this] {
      // A copy: the action may acquire again and replace the stored one.
      const std::function<void()> cancel = on_cancel_;
      if (cancel) cancel();
    })});
  } else if (!hasCancel && hadCancel_) {
    card_->setActions({});
  }
  hadCancel_ = hasCancel;
  raise();
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::barrier());
}

void LoadingOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    ViewUtilLoading::release();
    return;
  }
  event->ignore();
}

void LoadingOverlay::mousePressEvent(QMouseEvent* event) {
  // The barrier is modal and not dismissible.
  event->accept();
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::place() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
}

}  // namespace zv

#include "moc_loading_overlay.cpp"
