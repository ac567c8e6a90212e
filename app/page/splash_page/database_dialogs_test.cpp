/*
 * Opens the incompatible, read-only, wipe and restore dialogs over a shown window and checks both
 * their buttons and the value their futures deliver. Each test starts a dialog, waits until
 * route() finds it, acts on its widgets and then waits up to 2 s for the future to finish. The
 * dialogs answer asynchronously, so a result is read after that wait. Buttons are found by their
 * Chinese label or object name, so changing either in a dialog means changing it here too.
 */
#include "page/component/database_dialogs/database_incompatible_dialog.h"
#include "widget_probe.h"
#include "page/component/database_dialogs/database_readonly_dialog.h"
#include "page/component/database_dialogs/database_restore_confirm_dialog.h"
#include "page/component/database_dialogs/database_wipe_confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

void saveShot(QWidget* window, const QString& name) {
  testing_support::saveScreenshot(window, QStringLiteral("database_dialogs/") + name);
}

// Collects the labels of the visible buttons in the order findChildren returns them. The close
// button is left out by its object name, so the result holds the choices a dialog offers. Callers
// compare whole lists, so a reordered button fails them as well as a missing one.
QStringList buttonTexts(QWidget* root) {
  QStringList out;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->isVisible() && b->objectName() != QLatin1String("databaseDialogClose")) out << b->text();
  }
  return out;
}

class DatabaseDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(1000, 700);
    window_.setStyleSheet(QStringLiteral("background:#101012;"));
    window_.show();
    // The dialogs are laid over this window, so each test starts once it is really on screen;
    // otherwise visibility checks and screenshots could run too early.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // Takes the last open route over the window, or null while there is none. Tests poll it to learn
  // that a dialog has opened, and look it up again for each use instead of keeping the pointer.
  DialogRoute* route() {
    const auto routes = DialogRoute::openRoutes(&window_);
    return routes.isEmpty() ? nullptr : routes.last();
  }
  QWidget window_;
};

TEST_F(DatabaseDialogsTest, IncompatibleDialogOffersRestoreOnlyWithABackup) {
  const DatabaseIncompatibleException e(60, QStringLiteral("1.0.0"), 50);
  auto f = showDatabaseIncompatibleDialog(&window_, e, std::nullopt);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return route() != nullptr; }, "the dialog opens"));
  ASSERT_NE(route(), nullptr);
  // With no backup passed there are two choices, wipe and upgrade, and no restore button.
  EXPECT_EQ(buttonTexts(route()), (QStringList{QStringLiteral("清空数据，从零开始"), QStringLiteral("升级到新版本")}));
  saveShot(&window_, QStringLiteral("incompatible_without_backup"));
  route()->findChildren<QPushButton*>().first();
  for (QPushButton* b : route()->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("清空数据，从零开始")) b->click();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 2000));
  EXPECT_EQ(f.result(), DatabaseIncompatibleChoice::wipe);

  DatabaseBackupInfo backup{49, QStringLiteral("/b.db"), QDateTime(QDate(2025, 3, 4), QTime(9, 5, 59)), QString()};
  auto g = showDatabaseIncompatibleDialog(&window_, e, backup);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return route() != nullptr; }, "the dialog opens"));
  // The same exception with a backup gives three buttons instead of two. The count is checked
  // here, not the labels.
  EXPECT_EQ(buttonTexts(route()).size(), 3);
  saveShot(&window_, QStringLiteral("incompatible_with_backup"));
  // Leaving the dialog without a choice must still finish the future, with an empty optional.
  // DatabaseOpenFlow reads that as the user closing the dialog.
  route()->pop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return g.isFinished(); }, 2000));
  EXPECT_FALSE(g.result().has_value());
  EXPECT_EQ(toString(DatabaseIncompatibleChoice::restore), QStringLiteral("DatabaseIncompatibleChoice.restore"));
}

TEST_F(DatabaseDialogsTest, ReadonlyDialogReturnsRetry) {
  const DatabaseReadonlyException e(QStringLiteral("/home/ann/Documents/zorvik_ai/db/zorvik_ai.db"));
  auto f = showDatabaseReadonlyDialog(&window_, e);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return route() != nullptr; }, "the dialog opens"));
  ASSERT_NE(route(), nullptr);
  EXPECT_EQ(buttonTexts(route()), (QStringList{QStringLiteral("清空数据，从零开始"), QStringLiteral("重试")}));
  saveShot(&window_, QStringLiteral("readonly"));
  for (QPushButton* b : route()->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("重试")) b->click();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 2000));
  // The retry button must map to its own enum value, since the flow opens again at once on retry
  // but asks for confirmation on wipe.
  EXPECT_EQ(f.result(), DatabaseReadonlyChoice::retry);
}

// Walks the confirm button through the states of the input: empty, half the phrase, the phrase
// with a space after it, cleared, and the phrase with a space before it.
TEST_F(DatabaseDialogsTest, WipeConfirmationNeedsTheTypedPhrase) {
  auto f = showDatabaseWipeConfirmDialog(&window_);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return route() != nullptr; }, "the dialog opens"));
  ASSERT_NE(route(), nullptr);
  auto* input = route()->findChild<QLineEdit*>(QStringLiteral("databaseWipeInput"));
  auto* confirm = route()->findChild<QPushButton*>(QStringLiteral("databaseWipeConfirm"));
  ASSERT_TRUE(input && confirm);
  EXPECT_FALSE(confirm->isEnabled());
  input->setText(QStringLiteral("清空"));
  EXPECT_FALSE(confirm->isEnabled());
  // Four characters and a trailing space are accepted, so surrounding blanks don't count against
  // the phrase, while the two-character start of it above is refused.
  input->setText(QStringLiteral("清空数据 "));
  EXPECT_TRUE(confirm->isEnabled());
  saveShot(&window_, QStringLiteral("wipe_confirm"));
  input->clear();
  // The button has to follow the text both ways: clearing the field after a match disables it
  // again.
  EXPECT_FALSE(confirm->isEnabled());
  input->setText(QStringLiteral(" 清空数据"));
  confirm->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 2000));
  EXPECT_TRUE(f.result());
}

TEST_F(DatabaseDialogsTest, RestoreConfirmationAndBackupTime) {
  // Seconds are cut off, not rounded: 09:05:59 gives 09:05, not 09:06.
  EXPECT_EQ(formatDatabaseBackupTime(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 59))), QStringLiteral("2025-03-04 09:05"));
  DatabaseBackupInfo backup{49, QStringLiteral("/b.db"), QDateTime(QDate(2025, 3, 4), QTime(9, 5, 59)),
                            QStringLiteral("1.0.0")};
  auto f = showDatabaseRestoreConfirmDialog(&window_, backup);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return route() != nullptr; }, "the dialog opens"));
  ASSERT_NE(route(), nullptr);
  saveShot(&window_, QStringLiteral("restore_confirm"));
  for (QPushButton* b : route()->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("取消")) b->click();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 2000));
  // Cancel finishes the future with a plain false, which the flow treats as a declined restore.
  EXPECT_FALSE(f.result());
  // Both a local file address and a script address must be turned down, with false as the answer.
  EXPECT_FALSE(openWebPage(QStringLiteral("file:///etc/passwd")));
  EXPECT_FALSE(openWebPage(QStringLiteral("javascript:alert(1)")));
}

}  // namespace
}  // namespace zv
