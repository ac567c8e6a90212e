#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

namespace zv {

// The phrase the user types to pass the wipe confirmation.
inline constexpr const char* kDatabaseWipePhrase = "清空数据";
// Whether the typed text (blanks around it ignored) is the phrase.
bool databaseWipePhraseMatches(const QString& typed);

// The last question before all local data is deleted; true to wipe.
QFuture<bool> showDatabaseWipeConfirmDialog(QWidget* context);

}  // namespace zv
