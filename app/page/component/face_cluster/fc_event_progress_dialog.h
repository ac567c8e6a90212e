// The modal progress dialogs of a project's long tasks (clustering, export,
// naming, target-person import): they follow the task's progress events on
// the event bus, close themselves once on its final event and offer a cancel
// button while it runs.
#pragma once

#include "controller/common/project_progress_event.h"
#include "page/component/dialog/dialog_route.h"
#include "utils/event_bus.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class BearProgressDialog;

// One progress event as the dialog reads it; fractions as sent.
using FcProgressUpdate = ProjectProgressEvent;

struct FcProgressDialogSpec {
  enum class Close {
    AnyFinal,          // the final event closes, whatever its message
    FinalNotCancelled  // "已取消" was closed by the cancel button already
  };
  QString eventName;
  QString initialMessage;
  // Reads the bus payload; none for a payload of another type.
  std::function<std::optional<FcProgressUpdate>(const std::any&)> read;
  bool clampProgress = true;
  Close close = Close::FinalNotCancelled;
  // Cancel closes the dialog right away (else it waits for the final event).
  bool cancelCloses = true;
  // "好的" once the task has ended without the dialog closing.
  bool dismissWhenIdle = false;
  // How long the final state stays on screen before a final event closes.
  int closeDelayMs = 0;
};

class FcEventProgressDialog : public QWidget {
  Q_OBJECT
 public:
  // [cancel] asks the project's controller to cancel; null when the
  // controller was not found (cancel then only closes, or does nothing).
  // [onComplete] runs once after the dialog closed on a final event that was
  // not a cancellation.
  FcEventProgressDialog(FcProgressDialogSpec spec, qint64 projectId, std::function<void()> cancel,
                        std::function<void()> onComplete = {}, QWidget* parent = nullptr);
  ~FcEventProgressDialog() override;

  double progress() const { return progress_; }
  QString message() const { return message_; }
  bool running() const { return running_; }
  bool closed() const { return closed_; }
  BearProgressDialog* card() const { return card_; }

 signals:
  void closeRequested();

 private:
  void onEvent(const std::any& payload);
  void refresh();
  void closeOnce();
  void finishOnce();

  FcProgressDialogSpec spec_;
  qint64 project_id_;
  std::function<void()> cancel_;
  std::function<void()> on_complete_;
  double progress_ = 0;
  QString message_;
  bool running_ = true;
  bool closed_ = false;
  bool showing_running_ = false;
  BearProgressDialog* card_;
  EventBus::Handle listener_ = 0;
};

// Opens [dialog]'s modal route over [context]'s window (no barrier dismiss,
// no Esc); the route closes when the dialog asks.
// The four dialogs over their bus payloads (projectId, progress or current
// and total, message, isRunning), with their first message and close and
// cancel rules.
template <typename Event>
std::optional<FcProgressUpdate> readProgressEvent(const std::any& payload) {
  const Event* e = std::any_cast<Event>(&payload);
  if (!e) return std::nullopt;
  return FcProgressUpdate{e->projectId, e->progress, e->message, e->isRunning};
}

// Progress fraction of a naming run: done / total within 0..1, 0 until the
// total is known.
double namingProgressFraction(int current, int total);

// Closes on any final event; cancel waits for it; "好的" once idle.
template <typename Event>
FcProgressDialogSpec clusterProgressSpec() {
  FcProgressDialogSpec s{QString::fromLatin1(events::kFcClusterProgress), QStringLiteral("正在处理…"),
                         readProgressEvent<Event>};
  s.close = FcProgressDialogSpec::Close::AnyFinal;
  s.cancelCloses = false;
  s.dismissWhenIdle = true;
  return s;
}

// Cancel closes; the final "已取消" event closes nothing.
template <typename Event>
FcProgressDialogSpec exportProgressSpec() {
  return {QString::fromLatin1(events::kFcExportProgress), QStringLiteral("准备开始..."), readProgressEvent<Event>};
}

// The fraction is done / total.
template <typename Event>
FcProgressDialogSpec ocrAutoNameProgressSpec() {
  return {QString::fromLatin1(events::kFcOcrAutoNameProgress), QStringLiteral("准备开始..."),
          [](const std::any& payload) -> std::optional<FcProgressUpdate> {
            const Event* e = std::any_cast<Event>(&payload);
            if (!e) return std::nullopt;
            return FcProgressUpdate{e->projectId, namingProgressFraction(e->current, e->total), e->message, e->isRunning};
          }};
}

// The fraction is passed on as sent.
template <typename Event>
FcProgressDialogSpec targetPersonImportProgressSpec() {
  FcProgressDialogSpec s{QString::fromLatin1(events::kFcTargetPersonImportProgress), QStringLiteral("准备开始..."),
                         readProgressEvent<Event>};
  s.clampProgress = false;
  return s;
}

DialogRoute* showFcEventProgressDialog(QWidget* context, FcEventProgressDialog* dialog);

}  // namespace zv
