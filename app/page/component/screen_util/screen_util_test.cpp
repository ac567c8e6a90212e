/*
 * Covers the compare key, the number filters, the input-method switch and the alert dialog. The
 * key and filter rules are called directly with tables of accepted and refused input. The other
 * tests drive live widgets, so they depend on the event loop, and the input-method test also on
 * real window focus.
 */
#include "page/component/feedback/alert_dialog.h"
#include "page/component/screen_util/backslash_key.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/screen_util/input_formatters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(CompareBackslashKey, TheKeyByItsCodeScanCodeOrTextAndTheIsoKey) {
  struct Case {
    int key;
    quint32 scan;
    const char* text;
    bool compare;
  };
  // The scan codes 51 and 94 are those of the non-Windows branch. The "|" and "<" rows can match
  // by scan code alone, since neither their key nor their text is a backslash; the false rows miss
  // on key, scan code and text together.
  const Case cases[] = {
      {Qt::Key_Backslash, 0, "\\", true},
      {Qt::Key_unknown, 51, "", true},         // the backslash key under another layout
      {Qt::Key_unknown, 0, "、", true},         // what a Chinese input method types on it
      {Qt::Key_Bar, 94, "|", true},            // the ISO key beside the left Shift (X11)
      {Qt::Key_Less, 94, "<", true},
      {Qt::Key_unknown, 0, "\\", true},
      {Qt::Key_Slash, 61, "/", false},
      {Qt::Key_BracketLeft, 34, "[", false},
      {Qt::Key_A, 38, "a", false},
  };
  for (const Case& c : cases) {
    const QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, c.scan, 0, 0, QString::fromUtf8(c.text));
    EXPECT_EQ(zv::isCompareBackslashKey(&e), c.compare) << c.key << " " << c.scan;
  }
}

TEST(InputFormatters, DecimalAndIntegerRules) {
  const zv::NonNegativeDecimalTextInputFormatter dec;
  for (const char* accepted : {"12.3456", ".5", "5.", ".", "", "0"})
    EXPECT_EQ(dec.format("old", QString::fromUtf8(accepted)), QString::fromUtf8(accepted)) << accepted;
  // The default limit is 4 places, so the 5 of "12.34567" are too many. The last entry is a
  // full-width digit, which the [0-9] pattern does not take.
  for (const char* rejected : {"12.34567", "1e5", "-1", "1,000", "1.2.3", "+1", "１"})
    EXPECT_EQ(dec.format("old", QString::fromUtf8(rejected)), QStringLiteral("old")) << rejected;
  const zv::NonNegativeIntTextInputFormatter integer;
  EXPECT_EQ(integer.format("1", "12345678"), QStringLiteral("12345678"));
  EXPECT_EQ(integer.format("1", ""), QString());
  // Nine digits are one over the default limit of 8; the others fail the digits-only pattern.
  for (const char* rejected : {"123456789", "12a", "1.0", "-3"})
    EXPECT_EQ(integer.format("1", QString::fromUtf8(rejected)), QStringLiteral("1")) << rejected;
}

TEST(InputFormatters, LineEditKeepsPreviousTextOnBadEdit) {
  QLineEdit edit;
  zv::installIntFormatter(&edit, zv::ppNonNegativeIntInputFormatter);
  edit.show();
  // The keys arrive one by one: "12" stays, "12a" is put back to "12" with the cursor at 2, and
  // the 3 then lands behind it.
  QTest::keyClicks(&edit, "12a3");
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
}

TEST(ImeUtil, DisableSavesAndEnableRestoresTheFocusedInput) {
  QLineEdit edit;
  edit.show();
  edit.activateWindow();
  edit.setFocus();
  // disable() works on the focused widget of the active window, so without that focus there would
  // be nothing to save or restore.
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
  // Still off: the second disable() saved 0 over the 1, the first enable() applied that 0, and the
  // last one found nothing saved.
  EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(AlertDialog, ButtonClosesAndCompletes) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QFuture<void> done = zv::showAlertDialog(&window, QStringLiteral("照片宽度需大于 600 像素"));
  QPushButton* ok = nullptr;
  // Polled because the button may appear only after some events have run; the assignment inside
  // the condition leaves the found button in ok for the checks below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ok = window.findChild<QPushButton*>("AlertDialogOk")) != nullptr; }, 3000));
  EXPECT_EQ(ok->text(), QStringLiteral("知道了"));
  // Checked before the click, so that the completion seen afterwards can be put down to the
  // button.
  EXPECT_FALSE(done.isFinished());
  ok->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 3000));
}

}  // namespace
