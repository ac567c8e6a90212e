/*
 * Drives the settings draft through its public calls, as the dialog would, and checks texts, hints
 * and the result of save(). The fixture supplies a fixed vendor list for image2, so the tests do
 * not depend on the process-wide configuration. Between them the tests cover the first use, keys
 * moving with their vendors, the validation messages and the deletion of a custom vendor.
 */
#include "controller/ai_image/ai_image_api_settings_draft.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Preset = AiImageModelPreset;

// An unknown name records a failure and returns the placeholder, so the test runs on with a usable
// value.
AiImageApiVendor vendorNamed(const AiImageApiSettingsDraft& d, const QString& name) {
  for (const AiImageApiVendor& v : d.vendorOptions()) {
    if (v.vendor() == name) return v;
  }
  ADD_FAILURE() << "no vendor " << name.toStdString();
  return AiInpaintRemoteConfig::newCustomPlaceholder();
}

class AiImageApiSettingsDraftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only image2 is listed; the vendors of nanoBanana come from the configuration's own defaults.
    remote.apply({{QStringLiteral("ai_inpait_vendors"), QStringLiteral(R"({"image2": [
        {"vendor": "OpenAI", "baseUrl": "https://api.openai.com/v1", "isOfficial": 1},
        {"vendor": "Relay", "baseUrl": "https://relay.example.com/v1"},
        {"vendor": "RelayB", "baseUrl": "https://api.relay-b.example.com/v1"}]})")}});
  }
  // Drafts keep a reference to this object. As a fixture member it outlives the drafts local to a
  // test body.
  AiInpaintRemoteConfig remote;
};

TEST_F(AiImageApiSettingsDraftTest, FirstUseStartsOnTheDefaultVendorsUnconfigured) {
  AiImageApiSettingsDraft d(AiImageApiSettings(), Preset::image2, remote);
  EXPECT_FALSE(d.useCustomVendor());
  EXPECT_EQ(d.activeVendor().vendor(), "OpenAI");
  EXPECT_EQ(d.officialHint(), QStringLiteral("请确保您的网络能访问到 OpenAI 官方，如果您在中国大陆，建议选择其他中转站"));
  EXPECT_FALSE(d.isConfigured(Preset::image2));
  EXPECT_FALSE(d.isConfigured(Preset::nanoBanana));
  d.switchModel(Preset::nanoBanana);
  // This vendor is not in the fixture's list, so it shows the default for a model the list leaves
  // out.
  EXPECT_EQ(d.activeVendor().vendor(), "Google AI");
  EXPECT_EQ(d.vendorOptions().last().vendor(), "自定义服务商...");
}

TEST_F(AiImageApiSettingsDraftTest, KeysFollowTheirVendorAndTheRelayHintOnlyOnImage2) {
  AiImageApiSettingsDraft d(AiImageApiSettings(), Preset::image2, remote);
  d.editApiKey(QStringLiteral("key-a"));
  // Nothing is remembered for Relay yet, so the field is emptied, while "key-a" stays filed under
  // the OpenAI address.
  d.changeVendor(vendorNamed(d, "Relay"));
  EXPECT_EQ(d.apiKeyText(), "");
  EXPECT_FALSE(d.officialHint().has_value());
  d.editApiKey(QStringLiteral("key-relay"));
  d.changeVendor(vendorNamed(d, "OpenAI"));
  EXPECT_EQ(d.apiKeyText(), "key-a");
  d.changeVendor(vendorNamed(d, "RelayB"));
  ASSERT_TRUE(d.relayServiceBHint().has_value());
  EXPECT_TRUE(d.relayServiceBHint()->startsWith(QStringLiteral("不要使用默认令牌，请在")));

  // The placeholder has no remembered key, so the key field starts empty, which the fill-in below
  // relies on.
  d.changeVendor(AiInpaintRemoteConfig::newCustomPlaceholder());
  EXPECT_TRUE(d.useCustomVendor());
  EXPECT_EQ(d.apiKeyText(), "");
  EXPECT_EQ(d.customNameText(), "");
  // With a name typed, a base URL that had a key remembered fills the empty key field.
  d.editCustomName(QStringLiteral("Mine"));
  // The trailing slash differs from the address in the vendor list. The key is still found because
  // the cache uses the normalized address.
  d.editCustomBaseUrl(QStringLiteral("https://relay.example.com/v1/"));
  EXPECT_EQ(d.apiKeyText(), "key-relay");
}

TEST_F(AiImageApiSettingsDraftTest, SaveValidatesCustomVendorsAndNeedsOneKey) {
  AiImageApiSettingsDraft none(AiImageApiSettings(), Preset::image2, remote);
  EXPECT_EQ(std::get<QString>(none.save()), "请至少为一个模型填写令牌");

  struct Case {
    const char* name;
    const char* url;
    const char* expected;
  };
  // Each case passes the checks before the one it aims at: the empty name comes with a good URL,
  // and the blank URL with a good name. The upper-case scheme fails the prefix test, while plain
  // http to a remote host passes it and fails the later one.
  for (const Case& c : {Case{"", "https://x", "GPT Image 2：请填写服务商名称"}, Case{"N", " ", "GPT Image 2：请填写 Base URL"},
                        Case{"N", "ftp://x", "GPT Image 2：Base URL 需以 http:// 或 https:// 开头"},
                        Case{"N", "HTTPS://x.example", "GPT Image 2：Base URL 需以 http:// 或 https:// 开头"},
                        Case{"N", "http://relay.example.com/v1", "GPT Image 2：Base URL 需以 https:// 开头（http:// 仅限本机地址）"}}) {
    AiImageApiSettingsDraft d(AiImageApiSettings(), Preset::image2, remote);
    d.changeVendor(AiInpaintRemoteConfig::newCustomPlaceholder());
    d.editCustomName(QString::fromUtf8(c.name));
    d.editCustomBaseUrl(QString::fromUtf8(c.url));
    d.editApiKey(QStringLiteral("k"));
    const auto outcome = d.save();
    // std::get throws on the wrong alternative, so the kind of outcome is asserted first.
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.url;
    EXPECT_EQ(std::get<QString>(outcome), QString::fromUtf8(c.expected));
  }

  // A blank custom preset does not block the other one; loopback http is allowed.
  AiImageApiSettingsDraft d(AiImageApiSettings(), Preset::image2, remote);
  // Leaves image2 on an untouched placeholder with name, URL and key all blank, the one
  // combination save() skips.
  d.changeVendor(AiInpaintRemoteConfig::newCustomPlaceholder());
  d.switchModel(Preset::nanoBanana);
  d.changeVendor(AiInpaintRemoteConfig::newCustomPlaceholder());
  d.editCustomName(QStringLiteral("Local"));
  d.editCustomBaseUrl(QStringLiteral("http://127.0.0.1:8080/v1"));
  d.editApiKey(QStringLiteral(" sk-local "));
  const auto saved = d.save();
  // The streamed message is evaluated only on failure, when the variant does hold the warning
  // text.
  ASSERT_TRUE(std::holds_alternative<AiImageApiSettings>(saved)) << std::get<QString>(saved).toStdString();
  const AiImageApiSettings s = std::get<AiImageApiSettings>(saved);
  // The key typed with spaces around it arrives trimmed, both here and in the remembered keys
  // below.
  EXPECT_EQ(s.connectionFor(Preset::nanoBanana), (AiImageModelConnection{"http://127.0.0.1:8080/v1", "sk-local", "Local"}));
  EXPECT_EQ(s.customVendors().value(Preset::nanoBanana).size(), 1);
  EXPECT_EQ(s.vendorApiKeys().value(Preset::nanoBanana).value("http://127.0.0.1:8080/v1"), "sk-local");
}

TEST_F(AiImageApiSettingsDraftTest, DeletingACustomVendorFallsBackToTheDefault) {
  // "sk-m" is given only in the connection, not in the remembered keys. The draft files it under
  // its address itself, so the last check of this test has an entry to miss.
  const AiImageApiSettings stored(AiImageModelConnection{"https://mine.example.com/v1", "sk-m", "Mine"}, std::nullopt,
                                  {{Preset::image2, {AiImageApiVendor("Mine", "https://mine.example.com/v1", false, true)}}},
                                  {{Preset::image2, {{"https://api.openai.com/v1", "sk-open"}}}});
  AiImageApiSettingsDraft d(stored, Preset::image2, remote);
  EXPECT_TRUE(d.useCustomVendor());
  EXPECT_TRUE(d.isDeletableCustomVendor());
  EXPECT_EQ(d.customBaseUrlText(), "https://mine.example.com/v1");
  EXPECT_EQ(d.deletionName(), "Mine");
  d.deleteActiveCustomVendor();
  EXPECT_FALSE(d.useCustomVendor());
  EXPECT_EQ(d.activeVendor().vendor(), "OpenAI");
  // The key comes from the stored map, where it was remembered for the default vendor's address.
  EXPECT_EQ(d.apiKeyText(), "sk-open");
  // Succeeds because the restored key leaves image2 configured; a warning would make std::get
  // throw.
  const AiImageApiSettings saved = std::get<AiImageApiSettings>(d.save());
  EXPECT_TRUE(saved.customVendors().value(Preset::image2).isEmpty());
  EXPECT_FALSE(saved.vendorApiKeys().value(Preset::image2).contains("https://mine.example.com/v1"));
}

}  // namespace
}  // namespace zv
