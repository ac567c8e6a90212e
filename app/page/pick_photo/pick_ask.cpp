#include "page/pick_photo/pick_ask.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

#include <memory>

#include "page/component/dialog/confirm_dialog.h"

namespace zv {

QFuture<bool> pickAskQuestion(QWidget* context, const QString& title, const QString& text) {
  auto answer = std::make_shared<bool>(false);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  ConfirmDialogOptions options;
  options.content = text;
  options.confirmText = QStringLiteral("确定");
  options.cancelText = QStringLiteral("再想想");
  // The dialog's future ends as the dialog closes, before its confirm
  // action runs: the answer is read one turn later.
  showConfirmDialog(context, [answer] { *answer = true; }, title, options).then([answer, promise] {
    QTimer::singleShot(0, QCoreApplication::instance(), [answer, promise] {
      promise->addResult(*answer);
      promise->finish();
    });
  });
  return promise->future();
}

}  // namespace zv
