#include "page/component/face_cluster/fc_event_progress_dialog.h"

#include "page/component/face_cluster/fc_progress_card.h"
#include "page/component/progress/bear_progress_dialog.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

const QString kCancelled = QStringLiteral("已取消");


}  // namespace


FcEventProgressDialog::FcEventProgressDialog(FcProgressDialogSpec spec, qint64 projectId, std::function<void()> cancel,
                                             std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent),
      spec_(std::move(spec)),
      project_id_(projectId),
      cancel_(std::move(cancel)),
      on_complete_(std::move(onComplete)),
      message_(spec_.initialMessage) {
  setObjectName(QStringLiteral("fcProgressDialog"));
  card_ = addFcProgressCard(this, progress_, message_);
  refresh();
  listener_ = bus().on(spec_.eventName, [this](const std::any& payload) { onEvent(payload); });
}

FcEventProgressDialog::~FcEventProgressDialog() { bus().off(spec_.eventName, listener_); }

void FcEventProgressDialog::onEvent(const std::any& payload) {
  if (closed_ || !spec_.read) return;
  const std::optional<FcProgressUpdate> update = spec_.read(payload);
  if (!update || update->projectId != project_id_) return;
  progress_ = spec_.clampProgress ? std::clamp(update->progress, 0.0, 1.0) : update->progress;
  message_ = update->message;
  running_ = update->isRunning;
  refresh();
  if (running_) return;
  const bool cancelled = spec_.close == FcProgressDialogSpec::Close::FinalNotCancelled && message_ == kCancelled;
  if (cancelled) return;
  if (spec_.closeDelayMs > 0) {
    QTimer::singleShot(spec_.closeDelayMs, this, [this] { finishOnce(); });
    return;
  }
  finishOnce();
}

void FcEventProgressDialog::finishOnce() {
  if (closed_) return;
  closeOnce();
  // After a close: runs once, never after a cancellation.
  if (on_complete_) {
    auto done = std::move(on_complete_);
    on_complete_ = nullptr;
    done();
  }
}

void FcEventProgressDialog::refresh() {
  card_->setProgress(progress_);
  card_->setMessage(message_);
  // Buttons are rebuilt only when the running state changes, so a click is
  // never lost under a redraw.
  if (showing_running_ == running_ && card_->actionRow()->findChild<QWidget*>()) return;
  showing_running_ = running_;
  if (running_) {
    card_->setActions({BearProgressDialog::cancelButton([this] {
      if (cancel_) cancel_();
      if (spec_.cancelCloses) closeOnce();
    })});
  } else if (spec_.dismissWhenIdle) {
    card_->setActions({BearProgressDialog::dismissButton([this] { closeOnce(); })});
  } else {
    card_->setActions({});
  }
}

void FcEventProgressDialog::closeOnce() {
  if (closed_) return;
  closed_ = true;
  emit closeRequested();
}

DialogRoute* showFcEventProgressDialog(QWidget* context, FcEventProgressDialog* dialog) {
  DialogOptions options;
  options.dismissWithEsc = false;
  auto* route = new DialogRoute(context ? context->window() : nullptr, options);
  route->setContent(dialog);
  // A route made here is shown here; showMyDialog does the same.
  route->show();
  route->raise();
  QPointer<DialogRoute> r(route);
  QObject::connect(dialog, &FcEventProgressDialog::closeRequested, route, [r] {
    if (r && !r->isPopped()) r->pop();
  });
  return route;
}

double namingProgressFraction(int current, int total) {
  if (total < 1) return 0;
  return std::clamp(double(current) / total, 0.0, 1.0);
}

}  // namespace zv

#include "moc_fc_event_progress_dialog.cpp"
