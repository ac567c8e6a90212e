#include "controller/portrait_retouch/pr_export_texts.h"

#include <QStringList>

#include <algorithm>

namespace zv {

namespace {
constexpr int kNamedFailures = 5;
}  // namespace

QString prExportFailuresText(const QList<PrExportFailure>& failures) {
  if (failures.isEmpty()) return {};
  QStringList named;
  for (qsizetype i = 0; i < failures.size() && i < kNamedFailures; ++i) {
    // The reason need not name the photo a second time.
    QString reason = failures[i].reason;
    reason.replace(QLatin1Char(' ') + failures[i].fileName + QStringLiteral("："), QStringLiteral("："));
    named << QStringLiteral("%1（%2）").arg(failures[i].fileName, reason);
  }
  QString text = QStringLiteral("失败的照片：") + named.join(QStringLiteral("、"));
  if (failures.size() > kNamedFailures) text += QStringLiteral(" 等 %1 张").arg(failures.size());
  return text;
}

QString prExportCancelledText(int written, int notWritten) {
  return QStringLiteral("已导出 %1 张照片（取消时正在处理的照片已处理完并保存），其余 %2 张未导出")
      .arg(written)
      .arg(std::max(0, notWritten));
}

}  // namespace zv
