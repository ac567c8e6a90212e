// A tool dialog whose work is a run of its [Controller]: the dialog makes
// the controller (a child of the dialog) in its constructor and keeps the
// run it starts in run_; a run still going when the dialog is dismissed goes
// on, and its summary is shown once it ends. [Services] are what the dialog
// uses (tests swap them).
#pragma once

#include <QFuture>
#include <QString>

#include <utility>

#include "page/tools/tool_dialog_frame.h"

namespace zv {

template <class Controller, class Services>
class ToolRunDialog : public ToolDialogFrame {
 public:
  Controller* controller() const { return controller_; }

 protected:
  ToolRunDialog(const QString& title, Services services, QWidget* parent)
      : ToolDialogFrame(title, parent), services_(std::move(services)) {}
  ~ToolRunDialog() override { keepToolRunAfterClose(controller_, run_); }

  Services services_;
  Controller* controller_ = nullptr;
  QFuture<void> run_;
};

}  // namespace zv
