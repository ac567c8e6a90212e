/*
 * Formats a backup's time and asks for consent before the backup replaces the database. The two
 * buttons pop a bool through the dialog route, and the returned future reduces that, or a close
 * without an answer, to a plain true or false.
 */
#include "page/component/database_dialogs/database_restore_confirm_dialog.h"

#include "page/component/database_dialogs/database_problem_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QPointer>

namespace zv {

QString formatDatabaseBackupTime(const QDateTime& time) {
  const QDate d = time.date();
  const QTime t = time.time();
  // Each arg() fills the lowest marker left, so the calls must keep this order. The year goes in
  // as it is; the other parts are padded to two digits, so month 3 becomes "03".
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QFuture<bool> showDatabaseRestoreConfirmDialog(QWidget* context, const DatabaseBackupInfo& backup) {
  auto future = showDatabaseDialog(context, [&](DialogRoute* route) {
    QPointer<DialogRoute> r(route);
    auto* card = new DatabaseDialogCard(QStringLiteral("确认恢复升级前备份"), false);
    card->addText(QStringLiteral("将用以下备份替换当前数据库（版本 %1）：").arg(backup.schemaVersion));
    QString when = QStringLiteral("备份时间：") + formatDatabaseBackupTime(backup.backedUpAt);
    // A backup without a recorded application version simply has no second line.
    if (!backup.appVersion.isEmpty()) when += QStringLiteral("\n备份时应用版本：") + backup.appVersion;
    card->addText(when);
    card->addBox(QString(), QStringLiteral("备份之后在新版应用中产生的数据将被丢弃，且无法恢复。恢复完成后应用将自动重启。"),
                 QColor(0xFF, 0xB3, 0x00, 0x26), QColor(0xFF, 0xB3, 0x00, 0x80));
    card->addAction(QStringLiteral("取消"), false, [r] {
      if (r) r->pop(QVariant(false));
    });
    card->addAction(QStringLiteral("确认恢复并重启"), true, [r] {
      if (r) r->pop(QVariant(true));
    });
    return card;
  });
  // Closing without a button carries no value and counts as a refusal; toBool() is read only when
  // a value exists.
  return future.then([](std::optional<QVariant> v) { return v && v->toBool(); });
}

}  // namespace zv
