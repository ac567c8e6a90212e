/*
 * Asks what to do about a database that cannot be written and returns the answer as a future. The
 * choice crosses the route as an int in a QVariant: a button pops it, and the continuation at the
 * end casts it back to the enum.
 */
#include "page/component/database_dialogs/database_readonly_dialog.h"

#include "page/component/database_dialogs/database_problem_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QPointer>

namespace zv {

QString toString(DatabaseReadonlyChoice choice) {
  return choice == DatabaseReadonlyChoice::retry ? QStringLiteral("DatabaseReadonlyChoice.retry")
                                                 : QStringLiteral("DatabaseReadonlyChoice.wipe");
}

QFuture<std::optional<DatabaseReadonlyChoice>> showDatabaseReadonlyDialog(QWidget* context,
                                                                        const DatabaseReadonlyException& error) {
  auto future = showDatabaseDialog(context, [&](DialogRoute* route) {
    // The handlers outlive this builder and the route can be deleted before them, so they hold it
    // weakly and do nothing once it is gone.
    QPointer<DialogRoute> r(route);
    auto* card = new DatabaseDialogCard(QString(), true, &exitApplicationNow);
    card->addHeading(QStringLiteral("本地数据库无法写入"));
    card->addText(error.summary());
    card->addBox(QStringLiteral("请选择处理方式"),
                 QStringLiteral("• 推荐：先修复文件夹权限（为当前用户开放写入、确认磁盘未以只读方式挂载）后点击「重试」；\n"
                                "• 不推荐：清空数据后从零开始，所有项目与处理记录将永久丢失。"),
                 QColor(255, 255, 255, 0x0D), QColor(255, 255, 255, 0x1A));
    card->addAction(QStringLiteral("清空数据，从零开始"), false,
                    [r] {
                      if (r) r->pop(QVariant(int(DatabaseReadonlyChoice::wipe)));
                    },
                    QColor(0xFF, 0x5A, 0x52));
    card->addAction(QStringLiteral("重试"), true, [r] {
      if (r) r->pop(QVariant(int(DatabaseReadonlyChoice::retry)));
    });
    return card;
  });
  // No value must stay apart from retry, which is also int 0: an empty result gives nullopt, while
  // a popped 1 comes back as wipe.
  return future.then([](std::optional<QVariant> v) -> std::optional<DatabaseReadonlyChoice> {
    if (!v) return std::nullopt;
    return static_cast<DatabaseReadonlyChoice>(v->toInt());
  });
}

}  // namespace zv
