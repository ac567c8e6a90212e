#include "service/ai_image/ai_image_key_protector.h"

#include "service/ai_image/ai_image_api_settings.h"
#include "utils/data_errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "fake_keyring.h"
#include "future_wait.h"

namespace zv {
namespace {

using Preset = AiImageModelPreset;
using testing_support::FakeKeyringBackend;
using testing_support::FakeKeyringState;

// One start of the program: the protector over the keyring and the key file.
void startWith(const std::shared_ptr<FakeKeyringState>& keyring, const QString& keyFile) {
  AiImageKeyProtector::instance().useBackends(std::make_unique<FakeKeyringBackend>(keyring),
                                              std::make_unique<FileTokenBackend>(keyFile));
}

class AiImageKeyStores : public testing_support::AiImageStorageTest {};

// Saved in one start, the keys open in the next, whatever the keyring does
// with the data key; the file keeps it unless the keyring gives it back.
TEST_F(AiImageKeyStores, SavedKeysOpenAfterARestartWhateverTheKeyringDoes) {
  struct Case {
    const char* name;
    bool refusesWrites;
    bool forgetsWrites;
    bool fileKeepsKey;
  };
  for (const Case& c : {Case{"reads empty, refuses writes", true, false, true},
                        Case{"accepts writes, forgets them", false, true, true},
                        Case{"keeps what it is given", false, false, false}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(keyFile());
    auto keyring = std::make_shared<FakeKeyringState>();
    keyring->refusesWrites = c.refusesWrites;
    keyring->forgetsWrites = c.forgetsWrites;
    startWith(keyring, keyFile());
    const AiImageApiSettings settings(AiImageModelConnection{"https://a.example/v1", "sk-留存", {}}, std::nullopt, {},
                                      {{Preset::image2, {{"https://b.example/v1", "sk-other"}}}});
    ASSERT_TRUE(testing_support::awaitFuture(settings.save()));
    testing_support::processPendingEvents();
    EXPECT_GE(keyring->writes, 1);
    EXPECT_EQ(QFile::exists(keyFile()), c.fileKeepsKey);

    startWith(keyring, keyFile());
    const AiImageApiSettings back = testing_support::awaitResult(AiImageApiSettings::load());
    EXPECT_EQ(back.connectionFor(Preset::image2).apiKey, "sk-留存");
    EXPECT_EQ(back.vendorApiKeys().value(Preset::image2).value("https://b.example/v1"), "sk-other");
  }
}

TEST_F(AiImageKeyStores, NoStoreForTheKeyFailsWithAChineseTextAndSealsNothing) {
  // A plain file where the key file's folder should be: neither mkpath nor
  // the write can succeed, even for root.
  QFile blocker(folder() + QStringLiteral("/blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto keyring = std::make_shared<FakeKeyringState>();
  keyring->refusesWrites = true;
  startWith(keyring, blocker.fileName() + QStringLiteral("/ai_image_api_key"));
  QFuture<void> ready = AiImageKeyProtector::instance().ready();
  ASSERT_TRUE(testing_support::awaitFuture(ready));
  try {
    ready.waitForFinished();
    ADD_FAILURE() << "ready() succeeded without a store for the key";
  } catch (const StateError& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法保存 API 令牌的加密密钥"))) << e.what();
  }
  EXPECT_FALSE(AiImageKeyProtector::instance().isReady());
  EXPECT_ANY_THROW(AiImageKeyProtector::instance().protect(QStringLiteral("sk-x")));
}

// A key file the keyring could not take yet is moved there once it can, and
// the keys sealed with it meanwhile still open.
TEST_F(AiImageKeyStores, AKeyLeftInTheFileMovesToAKeyringThatLaterTakesIt) {
  auto keyring = std::make_shared<FakeKeyringState>();
  keyring->refusesWrites = true;
  startWith(keyring, keyFile());
  ASSERT_TRUE(testing_support::awaitFuture(AiImageKeyProtector::instance().ready()));
  const QString sealed = AiImageKeyProtector::instance().protect(QStringLiteral("sk-early"));

  keyring->refusesWrites = false;
  startWith(keyring, keyFile());
  ASSERT_TRUE(testing_support::awaitFuture(AiImageKeyProtector::instance().ready()));
  testing_support::processPendingEvents();
  EXPECT_TRUE(keyring->stored.has_value());
  EXPECT_FALSE(QFile::exists(keyFile()));
  startWith(keyring, keyFile());
  ASSERT_TRUE(testing_support::awaitFuture(AiImageKeyProtector::instance().ready()));
  EXPECT_EQ(AiImageKeyProtector::instance().unprotect(sealed), "sk-early");
}

}  // namespace
}  // namespace zv
