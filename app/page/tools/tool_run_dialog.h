// A tool dialog whose work is a run of its [Controller]: the dialog makes
// the controller (a child of the dialog) in its constructor and keeps the
// run it starts in run_; a run still going when the dialog is dismissed goes
// on, and its summary is shown once it ends. [Services] are what the dialog
// uses (tests swap them).
#pragma once

#include <QFuture>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "page/tools/tool_dialog_frame.h"
#include "page/tools/tool_run_controls.h"

namespace zv {

template <class Controller, class Services>
class ToolRunDialog : public ToolDialogFrame {
 public:
  Controller* controller() const { return controller_; }

 protected:
  ToolRunDialog(const QString& title, Services services, QWidget* parent)
      : ToolDialogFrame(title, parent), services_(std::move(services)) {}
  ~ToolRunDialog() override { keepToolRunAfterClose(controller_, run_); }

  // The run button (toolRunButton) at the foot of [column]: a press keeps
  // the run [start] gives as run_ unless one is still going.
  QPushButton* addRunButton(QVBoxLayout* column, QWidget* parent, const QString& text, const QString& objectName,
                            int height, std::function<QFuture<void>()> start) {
    QPushButton* button = toolRunButton(text, objectName, height, parent);
    column->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, start = std::move(start)] { keepLatestToolRun(run_, start()); });
    return button;
  }

  Services services_;
  Controller* controller_ = nullptr;
  QFuture<void> run_;
};

}  // namespace zv
