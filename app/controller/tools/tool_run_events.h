// The usage events and the closing notice that the tools' runs over many
// photos send alike.
#pragma once

#include <QJsonObject>
#include <QString>

#include "controller/tools/tool_run_hooks.h"

namespace zv {

// "[event]" of [module] as a run starts on [photoCount] photos; [extra]
// properties beside the count.
void trackToolRunStart(const ToolRunHooks& hooks, const QString& event, const QString& module, int photoCount,
                       const QJsonObject& extra = {});
// "[event]" of [module] as a run ends after [durationMs] with [result]
// (1 done, 0 failed or cancelled) and [props] (none when empty).
void trackToolRunFinish(const ToolRunHooks& hooks, const QString& event, const QString& module, qint64 durationMs,
                        int result, const QJsonObject& props);
// The properties of a run that went through [input] files.
QJsonObject toolRunCounts(int input, int success, int fail);
// A file a run could not do and why, in the user's words (a path in the
// reason is cut to the file's name).
struct ToolFileFailure {
  QString path;
  QString reason;
};
// [error] of [path] as the user reads it: a system cause in Chinese, the
// file's own name (it stands before the reason) left out.
ToolFileFailure toolFileFailure(const QString& path, const QString& error);
// How many failed files a notice's text names; the rest are in its list.
inline constexpr int kToolNamedFailures = 5;
// "a.jpg（没有权限）、b.jpg（文件不存在）…": five names at most, then
// " 等 N 张".
QString toolFailuresText(const QList<ToolFileFailure>& failures);
// Every failure as "a.jpg：没有权限", for the bar's list.
QStringList toolFailureLines(const QList<ToolFileFailure>& failures);
// The warning "完成：成功 S，失败 F" naming [failures] ("失败的照片：…"),
// kept until closed, when any failed; else [allDone].
void notifyToolRunSummary(const ToolRunHooks& hooks, int success, int fail, const QList<ToolFileFailure>& failures,
                          const InfoBarNotice& allDone);

}  // namespace zv
