#include "page/component/feedback/alert_dialog.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/screen_util/input_formatters.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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
