#include "page/component/feedback/alert_dialog.h"
#include "utils/small/common_util.h"
#include "utils/small/date_format_util.h"
#include "utils/small/ime_util.h"
#include "utils/small/input_formatters.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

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
    SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(zv::DateFormatUtil::format(ms(c.time), now), QString::fromUtf8(c.expected));
  }
  EXPECT_EQ(zv::DateFormatUtil::format(0, now), QString());
}

TEST(DateFormatUtil, JustAfterMidnightYesterdayIsNotSeconds) {
  const QDateTime now(QDate(2024, 6, 15), QTime(0, 0, 10));
  EXPECT_EQ(zv::DateFormatUtil::format(ms(now.addSecs(-30)), now), QStringLiteral("昨天 23:59"));
}

TEST(DateFormatUtil, AbsoluteAndDurations) {
  const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
  EXPECT_EQ(zv::DateFormatUtil::formatDateTime(ms(t)), QStringLiteral("2024-01-02 03:04:05"));
  EXPECT_EQ(zv::DateFormatUtil::formatSimple(ms(t)), QStringLiteral("2024-01-02"));
  EXPECT_DOUBLE_EQ(zv::DateFormatUtil::toMinutes(90000), 1.5);
  EXPECT_DOUBLE_EQ(zv::DateFormatUtil::toHours(5400000), 1.5);
}

TEST(CommonUtil, SizesAndNames) {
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
  EXPECT_EQ(zv::CommonUtil::scaleImage(QStringLiteral("https://h/p-640x480-abc.jpg?v=1"), 750, 1.0),
            QStringLiteral("https://h/p-640x480-abc.jpg?v=1&imageMogr2/auto-orient/thumbnail/640x/q/80"));
  EXPECT_EQ(zv::CommonUtil::getSizeStr(QStringLiteral("https://h/p-640x480-abc.jpg")), QStringLiteral("640x480"));
  EXPECT_EQ(zv::CommonUtil::getSizeStr(QStringLiteral("https://h/plain.jpg")), QStringLiteral("720x720"));
  EXPECT_DOUBLE_EQ(*zv::CommonUtil::getPhotoHeight(QStringLiteral("https://h/p-880x1320-abc.jpg")), 660.0);
  EXPECT_FALSE(zv::CommonUtil::getPhotoHeight(QStringLiteral("https://h/p-abc-def.jpg")).has_value());
}

TEST(InputFormatters, DecimalAndIntegerRules) {
  const zv::NonNegativeDecimalTextInputFormatter dec;
  for (const char* accepted : {"12.3456", ".5", "5.", ".", "", "0"})
    EXPECT_EQ(dec.format("old", QString::fromUtf8(accepted)), QString::fromUtf8(accepted)) << accepted;
  for (const char* rejected : {"12.34567", "1e5", "-1", "1,000", "1.2.3", "+1", "１"})
    EXPECT_EQ(dec.format("old", QString::fromUtf8(rejected)), QStringLiteral("old")) << rejected;
  const zv::NonNegativeIntTextInputFormatter integer;
  EXPECT_EQ(integer.format("1", "12345678"), QStringLiteral("12345678"));
  EXPECT_EQ(integer.format("1", ""), QString());
  for (const char* rejected : {"123456789", "12a", "1.0", "-3"})
    EXPECT_EQ(integer.format("1", QString::fromUtf8(rejected)), QStringLiteral("1")) << rejected;
}

TEST(InputFormatters, LineEditKeepsPreviousTextOnBadEdit) {
  QLineEdit edit;
  zv::installIntFormatter(&edit, zv::ppNonNegativeIntInputFormatter);
  edit.show();
  QTest::keyClicks(&edit, "12a3");
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
}

TEST(ImeUtil, DisableSavesAndEnableRestoresTheFocusedInput) {
  QLineEdit edit;
  edit.show();
  edit.activateWindow();
  edit.setFocus();
  if (!QTest::qWaitForWindowActive(&edit) || QApplication::focusWidget() != &edit)
    GTEST_SKIP() << "no focused window on this platform";
  ASSERT_TRUE(edit.testAttribute(Qt::WA_InputMethodEnabled));
  zv::ImeUtil::disable();
  EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_EQ(zv::ImeUtil::savedConversionMode(), 1u);
  zv::ImeUtil::disable();  // a second disable keeps the Latin mode to restore
  EXPECT_EQ(zv::ImeUtil::savedConversionMode(), 0u);
  zv::ImeUtil::enable();
  EXPECT_FALSE(zv::ImeUtil::savedConversionMode().has_value());
  zv::ImeUtil::enable();  // nothing saved: nothing happens
  EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(AlertDialog, ButtonClosesAndCompletes) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QFuture<void> done = zv::showAlertDialog(&window, QStringLiteral("照片宽度需大于 600 像素"));
  QPushButton* ok = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ok = window.findChild<QPushButton*>("AlertDialogOk")) != nullptr; }, 3000));
  EXPECT_EQ(ok->text(), QStringLiteral("知道了"));
  EXPECT_FALSE(done.isFinished());
  ok->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 3000));
}

}  // namespace
