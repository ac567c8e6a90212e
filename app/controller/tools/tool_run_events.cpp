#include "controller/tools/tool_run_events.h"

namespace zv {

void trackToolRunStart(const ToolRunHooks& hooks, const QString& event, const QString& module, int photoCount,
                       const QJsonObject& extra) {
  if (!hooks.track) return;
  QJsonObject props = extra;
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
  if (!props.isEmpty()) options.eventProps = props;
  hooks.track(event, module, options);
}

QJsonObject toolRunCounts(int input, int success, int fail) {
  return QJsonObject{{QStringLiteral("input_count"), input},
                     {QStringLiteral("success_count"), success},
                     {QStringLiteral("fail_count"), fail}};
}

void notifyToolRunSummary(const ToolRunHooks& hooks, int success, int fail, const QString& failureDetail,
                          const InfoBarNotice& allDone) {
  if (!hooks.notify) return;
  if (fail > 0) {
    hooks.notify({InfoBarNotice::Severity::Warning, QStringLiteral("完成：成功 %1，失败 %2").arg(success).arg(fail),
                  failureDetail, true});
  } else {
    hooks.notify(allDone);
  }
}

}  // namespace zv
