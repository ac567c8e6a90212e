/*
 * Turns a tool run's counts and failures into tracking events and one closing notice. Raw errors
 * pass through toolFileFailure first, and the text and the detail lines are built from its
 * results. Nothing is kept between calls, and a hook that is not set makes its function return
 * without effect.
 */
#include "controller/tools/tool_run_events.h"

#include "service/errors/error_format.h"

namespace zv {

void trackToolRunStart(const ToolRunHooks& hooks, const QString& event, const QString& module, int photoCount,
                       const QJsonObject& extra) {
  if (!hooks.track) return;
  QJsonObject props = extra;
  // Inserted after the copy, so this count wins over a photo_count in extra.
  props.insert(QStringLiteral("photo_count"), photoCount);
  TrackOptions options;
  options.eventProps = props;
  hooks.track(event, module, options);
}

void trackToolRunFinish(const ToolRunHooks& hooks, const QString& event, const QString& module, qint64 durationMs,
                        int result, const QJsonObject& props) {
  if (!hooks.track) return;
  TrackOptions options;
  options.result = result;
  options.durationMs = durationMs;
  // With no props, eventProps stays unset instead of holding an empty object.
  if (!props.isEmpty()) options.eventProps = props;
  hooks.track(event, module, options);
}

// The counts need not add up: a cancelled run may have 10, 4 and 1.
QJsonObject toolRunCounts(int input, int success, int fail) {
  return QJsonObject{{QStringLiteral("input_count"), input},
                     {QStringLiteral("success_count"), success},
                     {QStringLiteral("fail_count"), fail}};
}


ToolFileFailure toolFileFailure(const QString& path, const QString& error) {
  const QString name = toolFileNameOf(path);
  // A reason in no words of the user's (a library's English) says only that
  // it failed; a bare cause stands alone after the file's name.
  const QString failed = QStringLiteral("处理失败");
  QString reason = formatUserFailureText(failed, error).trimmed();
  // The extra 1 is the full-width colon, a single QChar.
  if (reason.startsWith(failed + QStringLiteral("："))) reason.remove(0, failed.size() + 1);
  // "无法打开文件 a.jpg：没有权限" under "a.jpg" reads "无法打开文件：没有权限".
  if (!name.isEmpty()) {
    // Paths are shortened first, since the steps below look for the bare name only.
    reason.replace(path, name);
    for (const QString& colon : {QStringLiteral("："), QStringLiteral(": ")}) {
      reason.replace(QLatin1Char(' ') + name + colon, QStringLiteral("："));
      // "图片已损坏：a.jpg" becomes "图片已损坏".
      if (reason.endsWith(colon + name)) reason.chop(colon.size() + name.size());
    }
    if (reason.endsWith(QLatin1Char(' ') + name)) reason.chop(name.size() + 1);
  }
  return {path, reason.trimmed()};
}

QString toolFailuresText(const QList<ToolFileFailure>& failures) {
  QStringList named;
  // One arg() call with both values, so a "%2" in a file name is not replaced.
  for (qsizetype i = 0; i < failures.size() && i < kToolNamedFailures; ++i)
    named << QStringLiteral("%1（%2）").arg(toolFileNameOf(failures[i].path), failures[i].reason);
  QString text = named.join(QStringLiteral("、"));
  // The number is the total, named files included.
  if (failures.size() > kToolNamedFailures) text += QStringLiteral(" 等 %1 张").arg(failures.size());
  return text;
}

QStringList toolFailureLines(const QList<ToolFileFailure>& failures) {
  QStringList lines;
  for (const ToolFileFailure& f : failures) lines << toolFileNameOf(f.path) + QStringLiteral("：") + f.reason;
  return lines;
}

void notifyToolRunSummary(const ToolRunHooks& hooks, int success, int fail, const QList<ToolFileFailure>& failures,
                          const InfoBarNotice& allDone) {
  if (!hooks.notify) return;
  // The count decides, not the list; failures without details give a notice with empty content.
  if (fail > 0) {
    InfoBarNotice n{InfoBarNotice::Severity::Warning, QStringLiteral("完成：成功 %1，失败 %2").arg(success).arg(fail),
                    failures.isEmpty() ? QString() : QStringLiteral("失败的照片：") + toolFailuresText(failures), true};
    if (failures.size() > kToolNamedFailures) n.details = toolFailureLines(failures);
    hooks.notify(n);
  } else {
    hooks.notify(allDone);
  }
}

}  // namespace zv
