/*
 * Builds both restart prompts from one helper, which differs only in its text, in whether a later
 * choice is offered and in whether Esc closes it. The content is created inside the builder that
 * showMyDialog calls with its route, and the buttons act through that route. Either button pops
 * the dialog, and the restart button then queues restartApp() on the event loop.
 */
#include "page/component/settings/restart_required_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_action_sized.h"
#include "page/component/dialog/dialog_route.h"
#include "service/app_restart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

// Neither variant closes on a click outside. Esc is left to the caller: the settings prompt passes
// true, since putting off the restart is allowed there, and the reset prompt passes false.
QFuture<void> showRestartDialog(QWidget* context, const QString& text, bool offerLater, bool dismissWithEsc) {
  DialogOptions options;
  options.barrierDismissible = false;
  options.dismissWithEsc = dismissWithEsc;
  auto future = showMyDialog(
      context,
      [text, offerLater](DialogRoute* route) -> QWidget* {
        // The click handlers hold a guarded pointer, so a click that arrives once the route is
        // destroyed does nothing to it.
        QPointer<DialogRoute> r(route);
        auto* body = new QWidget;
        auto* column = columnLayout(body, {24, 16, 24, 20}, 20);
        if (!offerLater) {
          // No header with its close button: after a reset the only way on is the restart.
          auto* title = new QLabel(QStringLiteral("需要重启"));
          title->setAlignment(Qt::AlignCenter);
          title->setFont(theme::font(16, 600));
          title->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
          column->addWidget(title);
        }
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("restartRequiredText"));
        label->setWordWrap(true);
        label->setFont(theme::font(14));
        label->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
        column->addWidget(label);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        if (offerLater) {
          auto* later = makeStandardButton(QStringLiteral("稍后重启"));
          later->setObjectName(QStringLiteral("restartLater"));
          later->setMinimumWidth(104);
          actions->addWidget(dialogActionSized(later));
          QObject::connect(later, &QPushButton::clicked, body, [r] {
            if (r) r->pop();
          });
        }
        auto* now = makeFilledButton(QStringLiteral("立即重启"));
        now->setObjectName(QStringLiteral("restartNow"));
        now->setMinimumWidth(104);
        actions->addWidget(dialogActionSized(now));
        QObject::connect(now, &QPushButton::clicked, body, [r] {
          // The restart is queued even if the route is already gone, so the user's choice is not
          // lost.
          if (r) r->pop();
          // After the route has gone, so the restart never races the dialog.
          QTimer::singleShot(0, [] { restartApp(); });
        });
        column->addLayout(actions);

        CommonDialogConfig config;
        config.maxWidth = 420;
        config.title = QStringLiteral("需要重启");
        // The header goes with the later choice; without it the centred label above stands in for
        // the title.
        config.showHeader = offerLater;
        return new CommonDialog(config, body);
      },
      options);
  // The dialog's result value is dropped: callers learn that the prompt closed, not which button
  // closed it.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace

QFuture<void> showRestartRequiredDialog(QWidget* context) {
  return showRestartDialog(context, QStringLiteral("性能设置已保存，重启应用后生效。"), true, true);
}

QFuture<void> showResetRestartRequiredDialog(QWidget* context) {
  return showRestartDialog(context, QStringLiteral("软件已重置，必须重启应用后才能继续使用。"), false, false);
}

}  // namespace zv
