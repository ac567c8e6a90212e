/*
 * Asks what to do about a database this version cannot use and turns the pressed button into an
 * enum value. The choice travels as an int in a QVariant through the dialog route's pop, and the
 * continuation at the end converts it back. Whether a backup was passed in decides the note, the
 * wording of the advice and the restore button together. Choosing the upgrade also opens the
 * download page through openWebPage().
 */
#include "page/component/database_dialogs/database_incompatible_dialog.h"

#include "page/component/database_dialogs/database_problem_dialog.h"
#include "page/component/database_dialogs/database_restore_confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace zv {

QString toString(DatabaseIncompatibleChoice choice) {
  switch (choice) {
    case DatabaseIncompatibleChoice::upgrade: return QStringLiteral("DatabaseIncompatibleChoice.upgrade");
    case DatabaseIncompatibleChoice::restore: return QStringLiteral("DatabaseIncompatibleChoice.restore");
    case DatabaseIncompatibleChoice::wipe: return QStringLiteral("DatabaseIncompatibleChoice.wipe");
  }
  // Reached only by a value outside the enum, which gives an empty string.
  return {};
}

bool openWebPage(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty()) {
    qWarning().noquote() << "refused to open a non-web address: " + url;
    return false;
  }
  return QDesktopServices::openUrl(u);
}

QFuture<std::optional<DatabaseIncompatibleChoice>> showDatabaseIncompatibleDialog(
    QWidget* context, const DatabaseIncompatibleException& error, const std::optional<DatabaseBackupInfo>& backup) {
  // The buttons are pressed long after this function has returned, so their handlers hold guarded
  // pointers, by value, to the context and the route.
  QPointer<QWidget> ctx(context);
  auto future = showDatabaseDialog(context, [&](DialogRoute* route) {
    QPointer<DialogRoute> r(route);
    // The title is empty because the heading goes into the scrolling column instead.
    auto* card = new DatabaseDialogCard(QString(), true, &exitApplicationNow);
    card->addHeading(QStringLiteral("本地数据与当前版本不兼容"));
    card->addText(error.summary());
    if (backup) {
      card->addBox(QString(),
                   QStringLiteral("检测到升级前备份（数据库版本 %1，备份于 %2）。可恢复该备份以在当前版本继续使用，"
                                  "但备份之后在新版中的修改将丢失。")
                       .arg(backup->schemaVersion)
                       .arg(formatDatabaseBackupTime(backup->backedUpAt)),
                   QColor(0x00, 0xE6, 0x4B, 0x1F), QColor(0x00, 0xE6, 0x4B, 0x80));
    }
    card->addBox(QStringLiteral("请选择处理方式"),
                 backup ? QStringLiteral("• 推荐：升级到新版本，可保留全部本地数据；\n• 可选：恢复升级前备份，在当前版本继续使用旧数据；\n"
                                         "• 不推荐：清空全部数据后从零开始。")
                        : QStringLiteral("• 推荐：升级到新版本，可保留全部本地数据；\n"
                                         "• 不推荐：清空数据后继续使用当前版本，所有项目与处理记录将永久丢失，且不可恢复。"),
                 QColor(255, 255, 255, 0x0D), QColor(255, 255, 255, 0x1A));
    // Offered only with a backup, matching the text above; without one, restore can't be the
    // result.
    if (backup) {
      card->addAction(QStringLiteral("恢复升级前备份"), false, [r] {
        if (r) r->pop(QVariant(int(DatabaseIncompatibleChoice::restore)));
      });
    }
    card->addAction(QStringLiteral("清空数据，从零开始"), false,
                    [r] {
                      if (r) r->pop(QVariant(int(DatabaseIncompatibleChoice::wipe)));
                    },
                    QColor(0xFF, 0x5A, 0x52));
    card->addAction(QStringLiteral("升级到新版本"), true, [r, ctx] {
      // The pop comes first, so the choice stands even if the browser fails to open. The warning
      // then goes to the widget that asked for the dialog, provided it still exists and is
      // mounted.
      if (r) r->pop(QVariant(int(DatabaseIncompatibleChoice::upgrade)));
      const QString url = QString::fromLatin1(kDefaultDownloadPageUrl);
      if (!openWebPage(url) && ctx && isMounted(ctx)) {
        InfoBarOptions o;
        o.title = QStringLiteral("无法打开浏览器");
        o.content = QStringLiteral("请手动访问 ") + url;
        o.severity = InfoBarSeverity::warning;
        o.context = ctx;
        ViewUtil::showInfoBar(o);
      }
    });
    return card;
  });
  return future.then([](std::optional<QVariant> v) -> std::optional<DatabaseIncompatibleChoice> {
    // Closed without a choice. Otherwise the int is the enumerator's position, for example 1 for
    // restore, so both conversions rely on the same enum.
    if (!v) return std::nullopt;
    return static_cast<DatabaseIncompatibleChoice>(v->toInt());
  });
}

}  // namespace zv
