/*
 * Dates a photo by its EXIF stamp, falling back on the file's modification time.
 * resolveShootTimeMs reads that time first, so each later failure, from opening the file to
 * parsing the stamp, has it ready to return. The parser computes the day number itself, so months
 * and days out of range carry over where QDate's own constructor would give an invalid date.
 */
#include "utils/pr_shoot_time.h"

#include "utils/exif/exif_date_tags.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zv {

namespace {

qint64 fileLastModifiedMs(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return 0;
  const QDateTime modified = info.lastModified();
  return modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date with astronomical
// year numbering (year 0 exists); months and days outside their ranges roll
// over.
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  // Whole years come out of the month first: month 13 adds a year and becomes 1, month 0 takes one
  // away and becomes 12.
  y += (m - 1 >= 0 ? (m - 1) / 12 : -((12 - m) / 12));
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // January and February count with the year before, which puts a leap day at the end of the
  // counted year.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The day joins only here, as a plain offset, so day 0 is the day before the first.
  return era * 146097 + doe - 719468 + (d - 1);
}

}  // namespace

std::optional<qint64> parseExifAsciiDateTime(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression kStamp(
      QStringLiteral("^([0-9]{4}):([0-9]{2}):([0-9]{2})\\s+([0-9]{2}):([0-9]{2}):([0-9]{2})"));
  const QRegularExpressionMatch m = kStamp.match(trimmed);
  if (!m.hasMatch()) return std::nullopt;
  auto field = [&m](int i) { return m.captured(i).toInt(); };
  constexpr qint64 kJulianDayOfEpoch = 2440588;
  const QDate base = QDate::fromJulianDay(daysFromCivil(field(1), field(2), field(3)) + kJulianDayOfEpoch);
  if (!base.isValid()) return std::nullopt;
  // Adding seconds to midnight lets an hour of 24 or more run on into the next day.
  const QDateTime at = QDateTime(base, QTime(0, 0), Qt::LocalTime)
                           .addSecs(qint64(field(4)) * 3600 + qint64(field(5)) * 60 + field(6));
  if (!at.isValid()) return std::nullopt;
  return at.toMSecsSinceEpoch();
}

qint64 resolveShootTimeMs(const QString& path) {
  const qint64 fallback = fileLastModifiedMs(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fallback;
  const std::optional<QHash<QString, QString>> tags = readExifDateTags(file.readAll());
  if (!tags) return fallback;
  for (const char* name : {"EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "Image DateTime"}) {
    const auto it = tags->constFind(QString::fromLatin1(name));
    if (it == tags->constEnd()) continue;
    return parseExifAsciiDateTime(*it).value_or(fallback);
  }
  return fallback;
}

}  // namespace zv
