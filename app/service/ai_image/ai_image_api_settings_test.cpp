/*
 * Checks the AI image settings at three levels: parsing and writing JSON in memory, loading and
 * saving through a real store, and sealing keys with the protector. The storage tests write older
 * or plain-text forms, load them, and inspect what ends up in the store or on disk. Since loading
 * starts its rewrite without waiting for it, they process pending events before looking. The
 * fixture supplies the storage and the key file; the closed-storage test needs neither and relies
 * on no store being open.
 */
#include "service/ai_image/ai_image_api_settings.h"

#include "service/ai_image/ai_image_key_protector.h"
#include "storage/app_storage.h"
#include "storage/key_value_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "future_wait.h"

namespace zv {
namespace {

using Preset = AiImageModelPreset;
using testing_support::awaitResult;

// Text that doesn't parse gives an empty object, not an error.
QJsonObject settingsJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(AiImageApiSettings, ConnectionsHintsAndFreshJson) {
  struct Case {
    const char* url;
    const char* key;
    std::optional<QString> hint;
  };
  // The four cases cover each mix of missing URL and missing key; the single spaces show that
  // blank text counts as missing.
  for (const Case& c : {Case{"", " ", QStringLiteral("请选择服务商并填写令牌")}, Case{" ", "k", QStringLiteral("请选择服务商")},
                        Case{"https://a", "", QStringLiteral("请填写令牌")}, Case{"https://a", "k", std::nullopt}}) {
    const AiImageModelConnection conn{QString::fromUtf8(c.url), QString::fromUtf8(c.key), {}};
    EXPECT_EQ(conn.configurationHint(), c.hint) << c.url << "|" << c.key;
    EXPECT_EQ(conn.isConfigured(), !c.hint.has_value());
  }
  const QJsonObject fresh = AiImageApiSettings().toJson();
  // QJsonObject lists its keys sorted, so the order here is alphabetical although toJson inserts
  // nanoBanana first. The exact lists also prove that no optional member is written for fresh
  // settings.
  EXPECT_EQ(fresh.keys(), (QStringList{"image2", "nanoBanana"}));
  EXPECT_EQ(fresh.value("image2").toObject().keys(), (QStringList{"apiKey", "baseUrl"}));
  EXPECT_EQ(fresh.value("nanoBanana").toObject().keys(), (QStringList{"apiKey", "baseUrl"}));
}

TEST(AiImageApiSettings, ReadsStoredFormsAndSeedsRememberedKeys) {
  // The flat legacy form: one connection for both models, nothing else.
  const AiImageApiSettings flat = AiImageApiSettings::fromJson(settingsJson(
      R"({"baseUrl":"https://r.example/v1","apiKey":"sk-1","vendorApiKeys":{"image2":{"https://x":"k"}}})"));
  for (Preset p : kAiImageModelPresets) {
    EXPECT_EQ(flat.connectionFor(p), (AiImageModelConnection{"https://r.example/v1", "sk-1", {}}));
    EXPECT_TRUE(flat.customVendors().value(p).isEmpty());
    // The input does hold a remembered key for image2, which the flat form ignores.
    EXPECT_TRUE(flat.vendorApiKeys().value(p).isEmpty());
  }

  const AiImageApiSettings s = AiImageApiSettings::fromJson(settingsJson(R"({
    "image2": {"baseUrl": "https://relay.example/v1//", "apiKey": " sk-new ", "vendorName": "R"},
    "nanoBanana": {"baseUrl": " https://g.example/v1/ ", "apiKey": "g-key"},
    "customVendors": {"image2": [{"vendor": "R", "baseUrl": "https://relay.example/v1", "isOfficial": "1"},
                                 {"vendor": "", "baseUrl": "https://x"}, {"vendor": "no url"}, 7],
                      "nanoBanana": []},
    "vendorApiKeys": {"image2": {"https://relay.example/v1": "sk-kept", " ": "x", "https://other": null},
                      "nanoBanana": "not an object"}
  })"));
  // Seeding never overwrites: the stored entry for the normalised URL stays.
  EXPECT_EQ(s.vendorApiKeys().value(Preset::image2),
            (QMap<QString, QString>{{QStringLiteral("https://relay.example/v1"), QStringLiteral("sk-kept")}}));
  // A preset without keys gets its own connection seeded under the normalised URL.
  EXPECT_EQ(s.vendorApiKeys().value(Preset::nanoBanana),
            (QMap<QString, QString>{{QStringLiteral("https://g.example/v1"), QStringLiteral("g-key")}}));
  // Of the four list entries, one has an empty name, one has no URL and one is a number, so only
  // the first survives.
  ASSERT_EQ(s.customVendors().value(Preset::image2).size(), 1);
  const AiImageApiVendor custom = s.customVendors().value(Preset::image2).first();
  EXPECT_TRUE(custom.isOfficial());
  EXPECT_TRUE(custom.isCustom());
  // Same vendor whatever blanks and trailing slashes the URL carries.
  EXPECT_EQ(custom, AiImageApiVendor("other name", " https://relay.example/v1/// ", false, false));
  // The same name doesn't make the same vendor when the path differs.
  EXPECT_FALSE(custom == AiImageApiVendor("R", "https://relay.example/v2", false, true));

  const QJsonObject back = s.toJson();
  // The empty nanoBanana list was read but isn't written back.
  EXPECT_EQ(back.value("customVendors").toObject().keys(), (QStringList{"image2"}));
  // The flag came in as the string "1" and goes out as a boolean.
  EXPECT_EQ(back.value("customVendors").toObject().value("image2").toArray().first().toObject().value("isOfficial"),
            QJsonValue(true));
  EXPECT_EQ(back.value("image2").toObject().value("vendorName"), "R");
  EXPECT_FALSE(back.value("nanoBanana").toObject().contains("vendorName"));
  EXPECT_EQ(AiImageApiConfig::fromSettings(s, Preset::nanoBanana).normalizedBaseUrl(), "https://g.example/v1");
}

class AiImageApiSettingsStore : public testing_support::AiImageStorageTest {};

// Runs jq on the stored file, so the check doesn't depend on the storage code under test. A
// failure, including jq not starting or taking over ten seconds, comes back as text that no
// expectation matches.
QString jqOutput(const QString& filter, const QString& file) {
  QProcess jq;
  jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), filter, file});
  if (!jq.waitForFinished(10000) || jq.exitCode() != 0) return QStringLiteral("jq failed: ") + jq.readAllStandardError();
  return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
}

TEST_F(AiImageApiSettingsStore, PlainKeysAndTheLegacyKeyAreRewrittenProtectedOnLoad) {
  if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "jq not installed";
  AppStorage& storage = appStorage();
  // Both entries exist here, so the current one must win and the older one is simply removed.
  storage.write(QStringLiteral("ogp_ai_inpaint_api_config"),
                QJsonObject{{"baseUrl", "https://legacy.example/v1"}, {"apiKey", "sk-legacy-plain"}});
  storage.write(QStringLiteral("ai_image_api_settings"), settingsJson(R"({
    "image2": {"baseUrl": "https://relay.example/v1", "apiKey": "sk-plain-image2"},
    "nanoBanana": {"baseUrl": "", "apiKey": ""},
    "vendorApiKeys": {"image2": {"https://other.example/v1": "sk-plain-other"}}})"));
  // Gets the plain keys onto disk first; otherwise finding none there later would prove nothing.
  ASSERT_TRUE(storage.flushNow());

  const AiImageApiSettings loaded = awaitResult(AiImageApiSettings::load());
  EXPECT_EQ(loaded.connectionFor(Preset::image2).apiKey, "sk-plain-image2");
  EXPECT_EQ(loaded.vendorApiKeys().value(Preset::image2).value("https://other.example/v1"), "sk-plain-other");
  // Lets the save started by load run its continuation, so that the following flush includes the
  // sealed values.
  testing_support::processPendingEvents();
  ASSERT_TRUE(storage.flushNow());

  for (const QString& file : {storage.mainFilePath(), storage.backupFilePath()}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(jqOutput(QStringLiteral("has(\"ogp_ai_inpaint_api_config\")"), file), "false");
    const QStringList values = jqOutput(QStringLiteral(".ai_image_api_settings | .image2.apiKey, "
                                                       ".vendorApiKeys.image2[]"),
                                        file)
                                   .split('\n');
    // Three values are expected: the image2 connection's key, the remembered key for the other
    // vendor, and the one that loading seeds from the connection itself.
    ASSERT_GE(values.size(), 3);
    for (const QString& v : values) EXPECT_TRUE(v.startsWith(QStringLiteral("enc:v1:"))) << v.toStdString();
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Both plain keys in the settings entry start with this text, so one search over the raw bytes
    // covers them.
    EXPECT_FALSE(raw.readAll().contains("sk-plain"));
  }
  // The data key file is its owner's alone.
  EXPECT_EQ(QFile(keyFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

  // Read back through the key; a value sealed with another key stays unreadable.
  EXPECT_EQ(awaitResult(AiImageApiSettings::load()).connectionFor(Preset::image2).apiKey, "sk-plain-image2");
  // With the key file gone, a fresh backend can't supply the old key. The sealed value no longer
  // opens, and load reports an empty key instead of failing.
  QFile::remove(keyFile());
  AiImageKeyProtector::instance().useBackends(nullptr, std::make_unique<FileTokenBackend>(keyFile()));
  EXPECT_EQ(awaitResult(AiImageApiSettings::load()).connectionFor(Preset::image2).apiKey, "");
}

TEST_F(AiImageApiSettingsStore, LegacyConnectionMigratesOnlyWhenConfigured) {
  appStorage().write(QStringLiteral("ogp_ai_inpaint_api_config"),
                     QJsonObject{{"baseUrl", "https://legacy.example/v1"}, {"apiKey", "sk-old"}});
  const AiImageApiSettings migrated = awaitResult(AiImageApiSettings::load());
  for (Preset p : kAiImageModelPresets) EXPECT_EQ(migrated.connectionFor(p).apiKey, "sk-old");
  testing_support::processPendingEvents();
  EXPECT_FALSE(appStorage().contains(QStringLiteral("ogp_ai_inpaint_api_config")));
  EXPECT_TRUE(appStorage().read(QStringLiteral("ai_image_api_settings")).isObject());

  // The current entry has to go, or the second load would use it and never look at the older one.
  // This time the older entry has a URL but no key.
  appStorage().remove(QStringLiteral("ai_image_api_settings"));
  appStorage().write(QStringLiteral("ogp_ai_inpaint_api_config"), QJsonObject{{"baseUrl", "https://legacy.example/v1"}});
  const AiImageApiSettings empty = awaitResult(AiImageApiSettings::load());
  EXPECT_FALSE(empty.isConfiguredFor(Preset::image2));
  testing_support::processPendingEvents();
  // Nothing is saved for an incomplete connection, so the store stays without an entry and doesn't
  // gain an empty one.
  EXPECT_FALSE(appStorage().contains(QStringLiteral("ai_image_api_settings")));
}

TEST_F(AiImageApiSettingsStore, SaveRoundTripsThroughTheProtectedForm) {
  // The remembered key already matches the connection. Without it, loading would seed one and the
  // comparison at the end would find an extra entry.
  const AiImageApiSettings settings(AiImageModelConnection{"https://a.example/v1", "sk-a", "A"}, std::nullopt,
                                    {{Preset::image2, {AiImageApiVendor("A", "https://a.example/v1", false, false)}}},
                                    {{Preset::image2, {{"https://a.example/v1", "sk-a"}}}});
  ASSERT_TRUE(testing_support::awaitFuture(settings.save()));
  const QJsonObject stored = appStorage().read(QStringLiteral("ai_image_api_settings")).toObject();
  EXPECT_TRUE(stored.value("image2").toObject().value("apiKey").toString().startsWith("enc:v1:"));
  // An empty key is stored as empty text, not sealed.
  EXPECT_EQ(stored.value("nanoBanana").toObject().value("apiKey"), "");
  const AiImageApiSettings back = awaitResult(AiImageApiSettings::load());
  EXPECT_EQ(back.toJson(), settings.toJson());
}

TEST(AiImageApiSettingsClosedStorage, LoadAndSaveFailWithTheStoragesError) {
  // An earlier test that left the storage open would make the failures below impossible to reach,
  // so stop here.
  ASSERT_FALSE(hasAppStore());
  try {
    (void)awaitResult(AiImageApiSettings::load());
    ADD_FAILURE() << "load did not fail";
  } catch (const StorageNotOpenError& e) {
    EXPECT_STREQ(e.what(), "initAppStorage 未先执行");
  }
  QFuture<void> saving = AiImageApiSettings().save();
  // Waiting only confirms that the future has finished, which a failed one has too; the stored
  // exception comes out of waitForFinished.
  ASSERT_TRUE(testing_support::awaitFuture(saving));
  EXPECT_THROW(saving.waitForFinished(), StorageNotOpenError);
}

TEST(AiImageKeyProtector, SealsWithANonceAndRejectsTamperedValues) {
  QTemporaryDir dir;
  AiImageKeyProtector& p = AiImageKeyProtector::instance();
  p.useBackends(nullptr, std::make_unique<FileTokenBackend>(dir.filePath("k")));
  ASSERT_TRUE(testing_support::awaitFuture(p.ready()));
  const QString a = p.protect(QStringLiteral("sk-秘密"));
  EXPECT_TRUE(a.startsWith("enc:v1:"));
  // Sealing the same text twice must give different results, so equal keys can't be recognised by
  // comparing stored values.
  EXPECT_NE(a, p.protect(QStringLiteral("sk-秘密")));
  EXPECT_EQ(p.unprotect(a), "sk-秘密");
  // Text without the prefix passes through unchanged, which is how older plain keys stay readable.
  EXPECT_EQ(p.unprotect(QStringLiteral("plain-old")), "plain-old");
  EXPECT_EQ(p.protect(QString()), QString());
  // The prefix "enc:v1:" is seven characters long, so mid(7) leaves the Base64 part. Flipping one
  // bit in its middle byte must be enough for the value to be refused.
  QByteArray sealed = QByteArray::fromBase64(a.mid(7).toLatin1());
  sealed[sealed.size() / 2] = char(sealed[sealed.size() / 2] ^ 0x01);
  const QString tampered = QStringLiteral("enc:v1:") + QString::fromLatin1(sealed.toBase64());
  EXPECT_FALSE(p.unprotect(tampered).has_value());
  // A value with the right prefix but too little data is refused as well, with an empty optional
  // and not a crash.
  EXPECT_FALSE(p.unprotect(QStringLiteral("enc:v1:short")).has_value());
}

}  // namespace
}  // namespace zv
