/*
 * Guards the deletion of local data behind a typed phrase. The same comparison drives the confirm
 * button's look and its click handler, so the two cannot disagree on what counts as a match. The
 * answer leaves through the route as a bool, and anything but a confirmed true becomes false.
 */
#include "page/component/database_dialogs/database_wipe_confirm_dialog.h"

#include "constants/theme.h"
#include "page/component/database_dialogs/database_problem_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

bool databaseWipePhraseMatches(const QString& typed) {
  // The phrase constant is UTF-8 bytes, so it is decoded before comparing. Only the ends are
  // trimmed: a blank inside the phrase still fails.
  return typed.trimmed() == QString::fromUtf8(kDatabaseWipePhrase);
}

QFuture<bool> showDatabaseWipeConfirmDialog(QWidget* context) {
  auto future = showDatabaseDialog(context, [&](DialogRoute* route) {
    QPointer<DialogRoute> r(route);
    auto* card = new DatabaseDialogCard(QStringLiteral("最后确认：清空所有本地数据"), false);
    card->addBox(QStringLiteral("此操作极其危险，执行后将永久删除："),
                 QStringLiteral("• 所有人脸聚类、选片、合影优化等项目数据\n• 项目内的照片关联、标注、修图记录\n"
                                "• 本地数据库中的全部业务数据\n\n删除后无法撤销，也无法通过卸载/重装恢复。"),
                 QColor(0xFF, 0x3B, 0x30, 0x26), QColor(0xFF, 0x3B, 0x30, 0x99));
    auto* prompt = new QLabel(QStringLiteral("请输入「清空数据」以确认操作"));
    prompt->setFont(theme::font(13));
    prompt->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.86);background:transparent;"));
    card->addWidget(prompt);
    auto* input = new QLineEdit;
    input->setObjectName(QStringLiteral("databaseWipeInput"));
    input->setFixedHeight(36);
    input->setStyleSheet(QStringLiteral("QLineEdit{color:#FFFFFF;background:#1E1E20;border:1px solid #3B3B3B;"
                                        "border-radius:4px;padding:0 8px;}"));
    card->addWidget(input);
    card->addAction(QStringLiteral("取消"), false, [r] {
      if (r) r->pop(QVariant(false));
    });
    // The text is compared again at the click, so the answer does not depend on the button's
    // enabled state being current.
    QPushButton* confirm = card->addAction(QStringLiteral("确认清空并继续"), true, [r, input] {
      if (r && databaseWipePhraseMatches(input->text())) r->pop(QVariant(true));
    });
    confirm->setObjectName(QStringLiteral("databaseWipeConfirm"));
    auto restyle = [confirm](const QString& text) {
      const bool on = databaseWipePhraseMatches(text);
      confirm->setEnabled(on);
      confirm->setStyleSheet(QStringLiteral("QPushButton{color:#FFFFFF;background:%1;border:none;border-radius:4px;}")
                                 .arg(on ? QStringLiteral("#E5302A") : QStringLiteral("#5A1E1C")));
    };
    // textChanged reports later edits only, so the starting state is set by hand: disabled and
    // dark red.
    restyle(QString());
    QObject::connect(input, &QLineEdit::textChanged, confirm, restyle);
    // Runs once control is back in the event loop, after this builder has returned, so that focus
    // set while the dialog opens does not take it away from the input. With the input as context,
    // the call is dropped if the input is destroyed first.
    QTimer::singleShot(0, input, [input] { input->setFocus(); });
    return card;
  });
  return future.then([](std::optional<QVariant> v) { return v && v->toBool(); });
}

}  // namespace zv
