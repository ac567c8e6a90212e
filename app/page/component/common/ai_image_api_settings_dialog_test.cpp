/*
 * Runs the settings dialog as a user would, through the function that opens it, and judges it by
 * the returned future and by what reaches the storage. The fixture supplies a visible window for
 * the dialog to sit on. The first test follows a refused save and then a successful one; the
 * second fills in a custom vendor, fails to save and cancels.
 */
#include "page/component/common/ai_image_api_settings_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "storage/app_storage.h"
#include "widget_probe.h"

namespace zv {
namespace {

using Preset = AiImageModelPreset;

class AiImageApiSettingsDialogTest : public testing_support::AiImageStorageTest {
 protected:
  void SetUp() override {
    AiImageStorageTest::SetUp();
    window.resize(1000, 720);
    window.setStyleSheet(QStringLiteral("background:#101012;"));
    window.show();
    // Focus and visibility are checked later, so the window has to be on screen before a test
    // starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Routes left open by a failed test are closed and their pending events handled before the base
  // fixture is torn down and the window is destroyed.
  void TearDown() override {
    for (DialogRoute* r : DialogRoute::openRoutes()) r->pop();
    testing_support::processPendingEvents();
    AiImageStorageTest::TearDown();
  }
  QWidget window;
};

TEST_F(AiImageApiSettingsDialogTest, FirstUseSaveWithAKeyStoresItProtectedAndClosesWithTrue) {
  QFuture<bool> shown = showAiImageApiSettingsDialog(&window, Preset::image2);
  auto* dialog = testing_support::awaitChild<AiImageApiSettingsDialog>(&window);
  ASSERT_NE(dialog, nullptr);
  // The focus arrives through a zero-delay timer, so it is waited for rather than checked at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->window()->focusWidget() == dialog->apiKeyField(); }));
  EXPECT_TRUE(dialog->tabButton(Preset::image2)->text().contains(QStringLiteral("未配置")));
  EXPECT_TRUE(dialog->tabButton(Preset::nanoBanana)->text().contains(QStringLiteral("未配置")));
  EXPECT_EQ(dialog->apiKeyField()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog->hintLabel()->isVisible());
  EXPECT_FALSE(dialog->deleteButton()->isVisible());
  EXPECT_TRUE(dialog->vendorBox()->currentText().startsWith(QStringLiteral("OpenAI")));

  // Nothing typed: the warning, and the dialog stays.
  dialog->saveButton()->click();
  testing_support::processPendingEvents();
  EXPECT_FALSE(shown.isFinished());
  // The refused save must leave no entry behind, not even an empty one.
  EXPECT_FALSE(appStorage().contains(QStringLiteral("ai_image_api_settings")));

  QTest::keyClicks(dialog->apiKeyField(), QStringLiteral("sk-typed-key"));
  testing_support::saveScreenshot(dialog->window(), QStringLiteral("ai_image_api_settings_dialog"));
  dialog->saveButton()->click();
  EXPECT_TRUE(testing_support::awaitResult(shown));
  const QJsonObject stored = appStorage().read(QStringLiteral("ai_image_api_settings")).toObject();
  // The stored text carries a prefix instead of the plain key; the next check loads the settings
  // again and gets the typed key back.
  EXPECT_TRUE(stored.value("image2").toObject().value("apiKey").toString().startsWith("enc:v1:"));
  EXPECT_EQ(testing_support::awaitResult(AiImageApiSettings::load()).connectionFor(Preset::image2).apiKey, "sk-typed-key");
}

TEST_F(AiImageApiSettingsDialogTest, CustomVendorFieldsShowAndCancelStoresNothing) {
  QFuture<bool> shown = showAiImageApiSettingsDialog(&window, Preset::nanoBanana);
  auto* dialog = testing_support::awaitChild<AiImageApiSettingsDialog>(&window);
  ASSERT_NE(dialog, nullptr);
  QComboBox* box = dialog->vendorBox();
  ASSERT_EQ(box->itemText(box->count() - 1), QStringLiteral("自定义服务商..."));
  box->setCurrentIndex(box->count() - 1);
  // setCurrentIndex() does not emit activated, the signal the dialog listens to, so the test sends
  // it itself.
  emit box->activated(box->count() - 1);
  EXPECT_TRUE(dialog->nameField()->isVisible());
  EXPECT_TRUE(dialog->baseUrlField()->isVisible());
  EXPECT_FALSE(dialog->hintLabel()->isVisible());
  // Typed as the user would; QTest types ASCII only.
  dialog->nameField()->setText(QStringLiteral("我的中转站"));
  // setText() does not emit textEdited either; without this line the draft would not learn the
  // name.
  emit dialog->nameField()->textEdited(dialog->nameField()->text());
  QTest::keyClicks(dialog->baseUrlField(), QStringLiteral("http://relay.example.com/v1"));
  QTest::keyClicks(dialog->apiKeyField(), QStringLiteral("sk-n"));
  testing_support::saveScreenshot(dialog->window(), QStringLiteral("ai_image_api_settings_dialog_custom"));
  dialog->saveButton()->click();
  testing_support::processPendingEvents();
  EXPECT_FALSE(shown.isFinished());
  EXPECT_EQ(AiImageApiSettingsDialog::vendorEntryText(AiImageApiVendor("R", "https://r.example/v1", false, true)),
            QStringLiteral("R  ·中转站  (r.example)"));
  dialog->cancelButton()->click();
  EXPECT_FALSE(testing_support::awaitResult(shown));
  EXPECT_FALSE(appStorage().contains(QStringLiteral("ai_image_api_settings")));
}

}  // namespace
}  // namespace zv
