/*
 * Asks for a typed phrase before a reset and turns the way the dialog closes into a bool. The
 * phrase is tested on text changes, to switch the start button, and once more at the click. Both
 * buttons answer by popping the route with a QVariant, which comes out of the future of
 * showMyDialog() and is reduced to true or false at the end. No data is touched here; acting on
 * the answer is left to the caller.
 */
#include "page/component/settings/app_reset_confirm_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_action_sized.h"
#include "page/component/dialog/dialog_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

// Only whitespace at the two ends is forgiven: " 重置软件 " matches, "重置 软件" does not, and neither
// does an empty field.
bool appResetPhraseMatches(const QString& typed) { return typed.trimmed() == QString::fromUtf8(kAppResetPhrase); }

QFuture<bool> showAppResetConfirmDialog(QWidget* context) {
  DialogOptions options;
  options.barrierDismissible = false;
  auto future = showMyDialog(
      context,
      [](DialogRoute* route) -> QWidget* {
        // Held weakly by the click handlers, so a click that arrives after the route is destroyed
        // does nothing.
        QPointer<DialogRoute> r(route);
        auto* body = new QWidget;
        auto* column = columnLayout(body, {24, 16, 24, 20}, 14);

        auto* warning = new QLabel(QStringLiteral("将永久删除本机全部本地数据与配置，包括项目、数据库、缓存及登录状态。"
                                                  "此操作不可撤销，完成后将强制重启应用。"));
        warning->setObjectName(QStringLiteral("appResetWarning"));
        warning->setWordWrap(true);
        warning->setFont(theme::font(13));
        warning->setStyleSheet(QStringLiteral("QLabel{color:#FF8A80;background:rgba(255,59,48,0.12);"
                                              "border:1px solid rgba(255,59,48,0.6);border-radius:6px;padding:10px;}"));
        column->addWidget(warning);

        auto* prompt = new QLabel(QStringLiteral("请输入「重置软件」以确认"));
        prompt->setFont(theme::font(13));
        prompt->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.86);background:transparent;"));
        column->addWidget(prompt);
        auto* input = new QLineEdit;
        input->setObjectName(QStringLiteral("appResetInput"));
        input->setFixedHeight(36);
        input->setStyleSheet(QStringLiteral("QLineEdit{color:#FFFFFF;background:#1E1E20;border:1px solid #3B3B3B;"
                                            "border-radius:4px;padding:0 8px;}"));
        column->addWidget(input);

        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = makeStandardButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("appResetCancel"));
        auto* start = makeFilledButton(QStringLiteral("开始重置"));
        start->setObjectName(QStringLiteral("appResetStart"));
        for (QPushButton* b : {cancel, start}) {
          b->setMinimumWidth(104);
          actions->addWidget(dialogActionSized(b));
        }
        column->addLayout(actions);

        // The field starts empty and textChanged fires only on a change, so the button has to be
        // disabled by hand first.
        start->setEnabled(false);
        QObject::connect(input, &QLineEdit::textChanged, start,
                         [start](const QString& text) { start->setEnabled(appResetPhraseMatches(text)); });
        QObject::connect(cancel, &QPushButton::clicked, body, [r] {
          if (r) r->pop(QVariant(false));
        });
        QObject::connect(start, &QPushButton::clicked, body, [r, input] {
          // Tests the text as it stands at the click, so the answer true does not rest on the
          // button's enabled state alone.
          if (r && appResetPhraseMatches(input->text())) r->pop(QVariant(true));
        });
        // The body has no parent yet at this point, so the focus is requested on a later turn of
        // the event loop, when the dialog has been built around it. With the field as context the
        // call is dropped if the field is destroyed first.
        QTimer::singleShot(0, input, [input] { input->setFocus(); });

        CommonDialogConfig config;
        config.maxWidth = 560;
        config.title = QStringLiteral("确认重置软件");
        return new CommonDialog(config, body);
      },
      options);
  // No value gives false, just as the cancel button's QVariant(false) does; only a value that
  // converts to true confirms the reset.
  return future.then([](std::optional<QVariant> v) { return v && v->toBool(); });
}

}  // namespace zv
