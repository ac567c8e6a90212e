#include "page/component/face_cluster/fc_scene_split_progress_dialog.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_stream.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_progress_card.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "page/component/progress/bear_progress_indicator.h"
#include "utils/future_chain.h"

#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

FcSceneSplitProgressDialog::FcSceneSplitProgressDialog(QFuture<bridge::ClusterProgress> progressStream,
                                                       std::function<QFuture<void>()> onFinish, QWidget* parent)
    : QWidget(parent), on_finish_(std::move(onFinish)) {
  setObjectName(QStringLiteral("fcSceneSplitProgressDialog"));
  card_ = addFcProgressCard(this, progress_, message_);
  refresh();
  QPointer<FcSceneSplitProgressDialog> self(this);
  // Reading stops once the dialog is gone.
  const QFuture<bool> read = fc::readStream<bridge::ClusterProgress>(progressStream, [self](const bridge::ClusterProgress& item) {
    if (!self) return false;
    self->message_ = QString::fromStdString(item.message);
    self->progress_ = std::clamp(item.fraction, 0.0, 1.0);
    self->refresh();
    return true;
  });
  whenFinished(
      this, read,
      [this](bool ended) {
        if (!ended || error_) return;
        QFuture<void> applied;
        try {
          applied = on_finish_ ? on_finish_() : QtFuture::makeReadyFuture();
        } catch (...) {
          fail(std::current_exception());
          return;
        }
        whenFinished(
            this, applied,
            [this] {
              if (closed_) return;
              closed_ = true;
              emit closeRequested(true);
            },
            [this](std::exception_ptr e) { fail(e); });
      },
      [this](std::exception_ptr e) { fail(e); });
}

void FcSceneSplitProgressDialog::fail(std::exception_ptr error) {
  error_ = formatUserError(QStringLiteral("场景拆分失败：") , error);
  running_ = false;
  refresh();
}

void FcSceneSplitProgressDialog::refresh() {
  if (error_) {
    card_->setProgress(std::nullopt);
    if (card_->indicator()) card_->indicator()->hide();
    card_->setMessage(*error_);
    card_->setActions({BearProgressDialog::dismissButton(
        [this] {
          if (closed_) return;
          closed_ = true;
          emit closeRequested(false);
        },
        QStringLiteral("关闭"))});
    return;
  }
  card_->setProgress(progress_);
  card_->setMessage(message_);
  if (running_ && !card_->actionRow()->findChild<QWidget*>()) card_->setActions({BearProgressDialog::disabledCancelButton()});
}

QFuture<bool> showFcSceneSplitProgressDialog(QWidget* context, QFuture<bridge::ClusterProgress> progressStream,
                                             std::function<QFuture<void>()> onFinish) {
  DialogOptions options;
  options.dismissWithEsc = false;
  auto* route = new DialogRoute(context ? context->window() : nullptr, options);
  auto* dialog = new FcSceneSplitProgressDialog(std::move(progressStream), std::move(onFinish));
  route->setContent(dialog);
  // A route made here is shown here; showMyDialog does the same.
  route->show();
  route->raise();
  QPointer<DialogRoute> r(route);
  QObject::connect(dialog, &FcSceneSplitProgressDialog::closeRequested, route, [r](bool result) {
    if (r && !r->isPopped()) r->pop(result);
  });
  return route->result().then([](const std::optional<QVariant>& result) { return result && result->toBool(); });
}

}  // namespace zv

#include "moc_fc_scene_split_progress_dialog.cpp"
