// The confirmation before a full data reset: the user types 重置软件.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

namespace zv {

inline constexpr const char* kAppResetPhrase = "重置软件";
// Whether the typed text, blanks around it removed, is the phrase.
bool appResetPhraseMatches(const QString& typed);

// True when "开始重置" was pressed; false when cancelled or closed otherwise.
QFuture<bool> showAppResetConfirmDialog(QWidget* context);

}  // namespace zv
