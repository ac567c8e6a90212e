// The progress of a scene split: follows the engine's progress stream, then
// applies the result through [onFinish] and closes with true. A stream error
// or a failed [onFinish] stays on screen until "关闭" closes with false.
// There is nothing to cancel: the button is shown disabled.
#pragma once

#include "zorvik/bridge/records.hpp"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class BearProgressDialog;

class FcSceneSplitProgressDialog : public QWidget {
  Q_OBJECT
 public:
  FcSceneSplitProgressDialog(QFuture<bridge::ClusterProgress> progressStream, std::function<QFuture<void>()> onFinish,
                             QWidget* parent = nullptr);

  double progress() const { return progress_; }
  QString message() const { return message_; }
  const std::optional<QString>& errorText() const { return error_; }
  bool running() const { return running_; }
  BearProgressDialog* card() const { return card_; }

 signals:
  // Once: true after onFinish succeeded, false from "关闭".
  void closeRequested(bool result);

 private:
  void fail(std::exception_ptr error);
  void refresh();

  std::function<QFuture<void>()> on_finish_;
  double progress_ = 0;
  QString message_ = QStringLiteral("正在处理…");
  std::optional<QString> error_;
  bool running_ = true;
  bool closed_ = false;
  BearProgressDialog* card_;
};

// Shows the dialog over [context]'s window; true when the result was applied.
QFuture<bool> showFcSceneSplitProgressDialog(QWidget* context, QFuture<bridge::ClusterProgress> progressStream,
                                             std::function<QFuture<void>()> onFinish);

}  // namespace zv
