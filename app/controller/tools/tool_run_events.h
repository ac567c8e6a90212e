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
// The warning "完成：成功 S，失败 F" with [failureDetail] when any failed,
// else [allDone].
void notifyToolRunSummary(const ToolRunHooks& hooks, int success, int fail, const QString& failureDetail,
                          const InfoBarNotice& allDone);

}  // namespace zv
