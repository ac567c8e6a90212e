#pragma once

#include "data/database_exceptions.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

enum class DatabaseReadonlyChoice { retry, wipe };
// "DatabaseReadonlyChoice." + the value's name.
QString toString(DatabaseReadonlyChoice choice);

// The dialog for a database that cannot be written. None when it closes
// without a choice; its close button ends the program.
QFuture<std::optional<DatabaseReadonlyChoice>> showDatabaseReadonlyDialog(QWidget* context,
                                                                        const DatabaseReadonlyException& error);

}  // namespace zv
