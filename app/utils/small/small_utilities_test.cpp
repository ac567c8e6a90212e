/*
 * Checks the date texts and the URL, size and file-name helpers against fixed inputs, mostly at
 * the edges where one wording gives way to the next. The relative texts get their own current
 * time, so the results don't depend on when the tests run.
 */
#include "utils/small/common_util.h"
#include "utils/small/date_format_util.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

// Counts are cut, not rounded: 59.9 seconds back still reads 59, and 61 minutes back reads one
// hour. The last four rows leave today and step through yesterday, the day before, the same year
// and an earlier year.
TEST(DateFormatUtil, RelativeTexts) {
  const QDateTime now(QDate(2024, 6, 15), QTime(14, 30, 0));
  struct Case {
    QDateTime time;
    const char* expected;
  } cases[] = {
      {now.addMSecs(-2000), "刚刚"},
      {now.addMSecs(5000), "刚刚"},  // a time in the future
      {now.addMSecs(-45000), "45秒前"},
      {now.addMSecs(-59900), "59秒前"},
      {now.addSecs(-60), "1分钟前"},
      {now.addSecs(-59 * 60), "59分钟前"},
      {now.addSecs(-61 * 60), "1小时前"},
      {QDateTime(QDate(2024, 6, 14), QTime(9, 5)), "昨天 09:05"},
      {QDateTime(QDate(2024, 6, 13), QTime(23, 59)), "前天 23:59"},
      {QDateTime(QDate(2024, 3, 7), QTime(8, 0)), "03月07日 "},
      {QDateTime(QDate(2023, 12, 31), QTime(8, 0)), "2023年12月31日 "},
  };
  for (const Case& c : cases) {
    // Names the time of the failing row.
    SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(zv::DateFormatUtil::format(ms(c.time), now), QString::fromUtf8(c.expected));
  }
  EXPECT_EQ(zv::DateFormatUtil::format(0, now), QString());
}

TEST(DateFormatUtil, JustAfterMidnightYesterdayIsNotSeconds) {
  // Thirty seconds before this is 23:59:40 on the 14th.
  const QDateTime now(QDate(2024, 6, 15), QTime(0, 0, 10));
  EXPECT_EQ(zv::DateFormatUtil::format(ms(now.addSecs(-30)), now), QStringLiteral("昨天 23:59"));
}

TEST(DateFormatUtil, AbsoluteAndDurations) {
  const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
  EXPECT_EQ(zv::DateFormatUtil::formatDateTime(ms(t)), QStringLiteral("2024-01-02 03:04:05"));
  EXPECT_EQ(zv::DateFormatUtil::formatSimple(ms(t)), QStringLiteral("2024-01-02"));
  // 90000 ms are 90 seconds; the 5400000 below are 90 minutes.
  EXPECT_DOUBLE_EQ(zv::DateFormatUtil::toMinutes(90000), 1.5);
  EXPECT_DOUBLE_EQ(zv::DateFormatUtil::toHours(5400000), 1.5);
}

TEST(CommonUtil, SizesAndNames) {
  // One byte apart across the 0.9 MB limit: 943719 / 1048576 is just over 0.9, while 943718 falls
  // just short and gives 921.6 KB, cut to 921.
  EXPECT_EQ(zv::CommonUtil::getFileSize(943719), QStringLiteral("0.90MB"));
  EXPECT_EQ(zv::CommonUtil::getFileSize(943718), QStringLiteral("921KB"));
  EXPECT_EQ(zv::CommonUtil::getFileSize(0), QStringLiteral("0KB"));
  EXPECT_EQ(zv::CommonUtil::getFileSize(12949258), QStringLiteral("12.35MB"));
  for (auto [name, ok] : std::initializer_list<std::pair<const char*, bool>>{
           {"A.JPG", true}, {".hidden.jpg", false}, {"photo.webp", false}, {"jpg", true}, {"x.Png", true}}) {
    EXPECT_EQ(zv::CommonUtil::isValidJpgFile(QString::fromUtf8(name)), ok) << name;
  }
}

TEST(CommonUtil, ThumbnailQueryAndSizeFromUrl) {
  EXPECT_EQ(zv::CommonUtil::scaleImage(QStringLiteral("https://h/a.jpg"), 200, 1.5),
            QStringLiteral("https://h/a.jpg?imageMogr2/auto-orient/thumbnail/300x/q/80"));
  // The asked 750 is held to the 640 in the URL, and the query already there makes the joint "&"
  // instead of "?".
  EXPECT_EQ(zv::CommonUtil::scaleImage(QStringLiteral("https://h/p-640x480-abc.jpg?v=1"), 750, 1.0),
            QStringLiteral("https://h/p-640x480-abc.jpg?v=1&imageMogr2/auto-orient/thumbnail/640x/q/80"));
  EXPECT_EQ(zv::CommonUtil::getSizeStr(QStringLiteral("https://h/p-640x480-abc.jpg")), QStringLiteral("640x480"));
  EXPECT_EQ(zv::CommonUtil::getSizeStr(QStringLiteral("https://h/plain.jpg")), QStringLiteral("720x720"));
  EXPECT_DOUBLE_EQ(*zv::CommonUtil::getPhotoHeight(QStringLiteral("https://h/p-880x1320-abc.jpg")), 660.0);
  // The size piece is "abc" here, which is no number.
  EXPECT_FALSE(zv::CommonUtil::getPhotoHeight(QStringLiteral("https://h/p-abc-def.jpg")).has_value());
}

}  // namespace
