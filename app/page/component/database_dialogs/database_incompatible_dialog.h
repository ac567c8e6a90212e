#pragma once

#include "data/database_backup.h"
#include "data/database_exceptions.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

enum class DatabaseIncompatibleChoice { upgrade, restore, wipe };
// "DatabaseIncompatibleChoice." + the value's name.
QString toString(DatabaseIncompatibleChoice choice);

// The maker's download page; opened only as an http or https address.
inline constexpr const char* kDefaultDownloadPageUrl = "https://ai.varnobelic.com/download";

// The dialog for a database made by a newer application. None when it
// closes without a choice; its close button ends the program.
QFuture<std::optional<DatabaseIncompatibleChoice>> showDatabaseIncompatibleDialog(
    QWidget* context, const DatabaseIncompatibleException& error, const std::optional<DatabaseBackupInfo>& backup);

// Opens `url` in the browser only when it is an http or https address;
// false when refused or the browser could not be opened.
bool openWebPage(const QString& url);

}  // namespace zv
