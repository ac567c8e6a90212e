// How an info bar's title, content and duration follow from what a caller gives.
#pragma once

#include <QString>
#include <optional>

namespace zv {

enum class InfoBarSeverity { information, success, warning, error };

struct InfoBarText {
  QString title;
  QString content;
  int durationMs = 2000;
};

// A content with a line break and no title is split at the first "\n": the
// part before becomes the title. Duration: [seconds] when given (negative:
// -1, the bar stays until closed), else 5 s
// when the content as passed holds a line break, else 2 s.
InfoBarText resolveInfoBarText(const std::optional<QString>& content, const std::optional<QString>& title,
                               std::optional<int> seconds);

}  // namespace zv
