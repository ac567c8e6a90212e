// "协助命名": exports the persons' avatars to a workbook for someone else to
// name, and imports the filled-in workbook to rename the persons. Export and
// import run independently, each with its own busy state.
#pragma once

#include "controller/face_cluster/fc_assist_naming_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

class AssistNamingDialog : public QWidget {
  Q_OBJECT
 public:
  // Takes [controller] over; it outlives the dialog until its runs end.
  explicit AssistNamingDialog(fc::FcAssistNamingController* controller, QWidget* parent = nullptr);
  ~AssistNamingDialog() override;

  fc::FcAssistNamingController* controller() const { return controller_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* importButton() const { return import_; }
  QLabel* exportLine() const { return export_line_; }

  // "状态 (12.5%)", or "处理中 12.5%" without a status.
  static QString exportProgressLine(const QString& status, double fraction);

 private:
  void refresh();

  fc::FcAssistNamingController* controller_;
  QPushButton* export_;
  QPushButton* import_;
  QProgressBar* bar_;
  QLabel* export_line_;
};

struct AssistNamingDialogSetup {
  qint64 projectId = 0;
  fc::FcDetailServices services;
  // Null when the project's page is not open: the avatar fallback then fails
  // with its notice.
  QPointer<fc::FcProjectDetailController> detail;
  // The host's file choosers; the platform's when empty.
  std::function<QFuture<QString>(const QString& suggestedName)> pickSavePath;
  std::function<QFuture<QString>()> pickOpenPath;
};

// Opens the dialog as a modal route over an 80 % black barrier.
void showAssistNamingDialog(QWidget* context, AssistNamingDialogSetup setup);

}  // namespace zv
