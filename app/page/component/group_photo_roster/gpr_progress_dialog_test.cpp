/*
 * Drives the dialog through the event bus alone, as a running operation would, and counts its
 * close requests and cancel calls. No controller or database is needed.
 */
#include "page/component/group_photo_roster/gpr_progress_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "future_wait.h"
#include "page/component/progress/bear_progress_dialog.h"

namespace zv {
namespace {

// [running] false marks the event as a stop, whatever its progress or text.
void send(qint64 project, double progress, const QString& text, bool running) {
  bus().emitEvent(QString::fromLatin1(events::kGprProgress), GprProgressEvent{project, progress, text, running});
}

TEST(GprProgressDialogTest, FollowsItsProjectAndClosesOnceWhenTheRunStops) {
  int cancels = 0;
  std::unique_ptr<FcEventProgressDialog> dialog(makeGprProgressDialog(7, [&] { ++cancels; }));
  QSignalSpy closes(dialog.get(), &FcEventProgressDialog::closeRequested);
  EXPECT_EQ(dialog->message(), QStringLiteral("…"));
  EXPECT_EQ(dialog->progress(), 0);

  // This is a stop, the event that would close the dialog, so it shows that another project's
  // events are ignored altogether.
  send(8, 0.5, QStringLiteral("别的项目"), false);
  EXPECT_EQ(dialog->message(), QStringLiteral("…"));
  EXPECT_EQ(closes.count(), 0);

  send(7, 0.45, QStringLiteral("正在检测合影人脸…"), true);
  EXPECT_EQ(dialog->message(), QStringLiteral("正在检测合影人脸…"));
  EXPECT_DOUBLE_EQ(dialog->progress(), 0.45);
  // Cancel only asks; the dialog stays until the operation says it stopped.
  QAbstractButton* cancel = dialog->card()->actionRow()->findChild<QAbstractButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(closes.count(), 0);

  send(7, 1.0, QStringLiteral("已取消"), false);
  EXPECT_EQ(closes.count(), 1);
  // The cancel button is looked for only after pending events have run, so that a deferred removal
  // has taken place.
  testing_support::processPendingEvents();
  EXPECT_EQ(dialog->card()->actionRow()->findChild<QAbstractButton*>(), nullptr);
  // A second stop must not ask to close again: the count stays at 1.
  send(7, 1.0, QStringLiteral("完成"), false);
  EXPECT_EQ(closes.count(), 1);
}

}  // namespace
}  // namespace zv
