/*
 * Builds the user texts for an export's outcome; failures and photos over the memory budget share
 * one list format.
 */
#include "controller/portrait_retouch/pr_export_texts.h"

#include <QStringList>

#include <algorithm>

namespace zv {

namespace {

constexpr int kNamedFailures = 5;

// "<lead>a.jpg（原因）、…" with at most five names, then "等 N 张".
QString namedPhotosText(const QString& lead, const QList<PrExportFailure>& photos) {
  if (photos.isEmpty()) return {};
  QStringList named;
  for (qsizetype i = 0; i < photos.size() && i < kNamedFailures; ++i) {
    // The reason need not name the photo a second time.
    QString reason = photos[i].reason;
    // For "a.jpg" a reason such as "无法读取 a.jpg：损坏" becomes "无法读取：损坏".
    reason.replace(QLatin1Char(' ') + photos[i].fileName + QStringLiteral("："), QStringLiteral("："));
    // Both values are filled in one pass, so a "%2" in a file name stays plain text.
    named << QStringLiteral("%1（%2）").arg(photos[i].fileName, reason);
  }
  QString text = lead + named.join(QStringLiteral("、"));
  // The number is the whole count, not the rest: 7 photos give five names and "等 7 张".
  if (photos.size() > kNamedFailures) text += QStringLiteral(" 等 %1 张").arg(photos.size());
  return text;
}

}  // namespace

QString prExportFailuresText(const QList<PrExportFailure>& failures) {
  return namedPhotosText(QStringLiteral("失败的照片："), failures);
}

QString prExportOverBudgetText(const QList<PrExportFailure>& photos) {
  return namedPhotosText(QStringLiteral("超出内存预算的照片："), photos);
}

QString prExportCancelledText(int written, int notWritten) {
  return QStringLiteral("已导出 %1 张照片（取消时正在处理的照片已处理完并保存），其余 %2 张未导出")
      .arg(written)
      .arg(std::max(0, notWritten));
}

}  // namespace zv
