/*
 * Turns epoch milliseconds into local date texts. The relative form compares calendar days first
 * and counts elapsed time within today alone, then falls back through yesterday and the day before
 * to plain dates.
 */
#include "utils/small/date_format_util.h"

#include <algorithm>
#include <cmath>

namespace zv {

QString DateFormatUtil::format(qint64 timeMs, std::optional<QDateTime> now) {
  if (timeMs == 0) return QString();
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeMs);
  const QDateTime current = now.value_or(QDateTime::currentDateTime());
  const QDate day = t.date();

  if (day == current.date()) {
    const qint64 d = current.toMSecsSinceEpoch() - timeMs;
    // A later time today gives a negative difference and lands here too, reading as "刚刚".
    if (d < 60000) {
      if (d / 1000.0 < 3) return QStringLiteral("刚刚");
      return QString::number(d / 1000) + QStringLiteral("秒前");
    }
    if (d >= 3600000) return QString::number(static_cast<qint64>(std::max(1.0, d / 3600000.0))) + QStringLiteral("小时前");
    return QString::number(static_cast<qint64>(std::max(1.0, d / 60000.0))) + QStringLiteral("分钟前");
  }
  const QString hm = t.toString(QStringLiteral("HH:mm"));
  // Ten seconds after midnight, a time 30 seconds back belongs here and shows its clock time, not
  // "30秒前".
  if (day == current.addMSecs(-24LL * 3600000).date()) return QStringLiteral("昨天 ") + hm;
  if (day == current.addMSecs(-48LL * 3600000).date()) return QStringLiteral("前天 ") + hm;
  if (day.year() == current.date().year()) return t.toString(QStringLiteral("MM月dd日 "));
  return t.toString(QStringLiteral("yyyy年MM月dd日 "));
}

QString DateFormatUtil::formatDateTime(qint64 timeMs) {
  return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateFormatUtil::formatSimple(qint64 timeMs) {
  return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace zv
