#pragma once

#include "data/database_backup.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QWidget>

namespace zv {

// "2025-03-04 09:05": local time as the value carries it, no seconds.
QString formatDatabaseBackupTime(const QDateTime& time);

// Asks before the backup replaces the database; true to restore, false
// when cancelled.
QFuture<bool> showDatabaseRestoreConfirmDialog(QWidget* context, const DatabaseBackupInfo& backup);

}  // namespace zv
