#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// Date and time texts of the screens. Times are milliseconds since the epoch,
// shown in local time. `now` is for tests; by default the current time.
class DateFormatUtil {
 public:
  // "刚刚", "N秒前", "N分钟前", "N小时前" today; "昨天 HH:mm", "前天 HH:mm";
  // "MM月dd日 " this year; "yyyy年MM月dd日 " before. 0 gives "".
  static QString format(qint64 timeMs, std::optional<QDateTime> now = std::nullopt);
  static QString formatDateTime(qint64 timeMs);
  static QString formatSimple(qint64 timeMs);
  static double toMinutes(qint64 ms) { return ms / 1000.0 / 60.0; }
  static double toHours(qint64 ms) { return toMinutes(ms) / 60.0; }
};

}  // namespace zv
