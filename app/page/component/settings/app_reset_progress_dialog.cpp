/*
 * Runs the data reset behind a progress dialog whose barrier and Esc dismissal are switched off.
 * The service starts from the event loop once the dialog is built and reports fractions and
 * messages back to it. Success fills the bar, waits briefly and replaces the route with the
 * restart dialog; failure keeps the dialog open with the error text and a close button. The
 * returned future carries no value, so it does not tell the caller which of the two happened.
 */
#include "page/component/settings/app_reset_progress_dialog.h"

#include "page/component/settings/restart_required_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "utils/exception_text.h"
#include "utils/future_chain.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace zv {

namespace {

// How long the full bar and its final message stay up before the restart dialog follows.
constexpr int kRestartDelayMs = 300;

}  // namespace

QFuture<void> showAppResetProgressDialog(QWidget* context, AppDataResetEnvironment environment) {
  DialogOptions options;
  options.barrierDismissible = false;
  options.dismissWithEsc = false;
  // Taken now because the restart dialog is shown on the window after this route has been popped.
  // A null context leaves it null, and the restart dialog is then skipped.
  QPointer<QWidget> window = context ? context->window() : nullptr;
  auto future = showMyDialog(
      context,
      [environment = std::move(environment), window](DialogRoute* route) -> QWidget* {
        QPointer<DialogRoute> r(route);
        BearProgressDialog::Config config;
        config.progress = 0;
        config.message = QStringLiteral("准备重置…");
        config.maxWidth = 220;
        auto* dialog = new BearProgressDialog(config, {BearProgressDialog::disabledCancelButton()});
        dialog->setObjectName(QStringLiteral("appResetProgress"));
        QPointer<BearProgressDialog> d(dialog);

        auto* service = new AppDataResetService(environment, dialog);
        // Started after the route is up, as the dialog's first frame would.
        QTimer::singleShot(0, dialog, [service, d, r, window] {
          QFuture<void> run = service->reset([d](double fraction, const QString& message) {
            if (!d) return;
            // Keeps the bar within its range: a reported 1.2 is shown as 1.0.
            d->setProgress(std::clamp(fraction, 0.0, 1.0));
            d->setMessage(message);
          });
          whenFinished(
              service, run,
              [d, r, window] {
                if (!d) return;
                d->setProgress(1.0);
                d->setMessage(QStringLiteral("重置完成，请立即重启应用"));
                d->setActions({});
                // The dialog is the timer's context, so if it is destroyed during the wait,
                // neither the pop nor the restart dialog happens.
                QTimer::singleShot(kRestartDelayMs, d, [r, window] {
                  if (r) r->pop();
                  if (window) showResetRestartRequiredDialog(window);
                });
              },
              [d, r](std::exception_ptr error) {
                if (!d) return;
                const QString text = exceptionText(error);
                qDebug().noquote() << QStringLiteral("重置失败: ") + text;
                d->setProgress(std::nullopt);
                d->setMessage(QStringLiteral("重置失败") + QLatin1Char('\n') + text);
                // With barrier and Esc dismissal off, a failed reset needs this button to let the
                // user leave the dialog.
                d->setActions({BearProgressDialog::dismissButton(
                    [r] {
                      if (r) r->pop();
                    },
                    QStringLiteral("关闭"))});
              });
        });
        return dialog;
      },
      options);
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
