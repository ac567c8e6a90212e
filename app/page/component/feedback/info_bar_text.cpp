/*
 * Turns a notice's optional content, title and seconds into its final texts and a duration in
 * milliseconds, keeping no state between calls.
 */
#include "page/component/feedback/info_bar_text.h"

namespace zv {

InfoBarText resolveInfoBarText(const std::optional<QString>& content, const std::optional<QString>& title,
                               std::optional<int> seconds) {
  InfoBarText out;
  out.title = title.value_or(QString());
  out.content = content.value_or(QString());
  const bool hasBreak = content && content->contains(QLatin1Char('\n'));
  // An empty title counts as none, so "a\nb\nc" splits into "a" and "b\nc".
  if (out.title.isEmpty() && hasBreak) {
    const qsizetype at = out.content.indexOf(QLatin1Char('\n'));
    out.title = out.content.left(at);
    out.content = out.content.mid(at + 1);
  }
  if (seconds) out.durationMs = *seconds < 0 ? -1 : *seconds * 1000;
  else out.durationMs = hasBreak ? 5000 : 2000;
  return out;
}

}  // namespace zv
