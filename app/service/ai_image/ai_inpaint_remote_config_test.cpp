/*
 * Feeds configuration maps to apply() and checks the switch, the stored lists and the vendor
 * choices derived from them. The tests build their own config objects instead of using the shared
 * instance, so no state passes from one test to another. Several tests apply more than once on the
 * same object on purpose, to show that a new configuration fully replaces the old one. Later tests
 * cover URL normalisation, vendor equality and the order in which a stored connection is resolved.
 */
#include "service/ai_image/ai_inpaint_remote_config.h"

#include "service/ai_image/ai_image_endpoints.h"

#include <QSet>
#include <QStringList>

#include <optional>

#include <gtest/gtest.h>

namespace zv {
namespace {

using Preset = AiImageModelPreset;
using Config = QMap<QString, QString>;

// The feature is switched on by default, so that tests about vendors need to supply only the JSON
// text.
Config withVendors(const QString& json, const QString& enable = QStringLiteral("1")) {
  return {{QStringLiteral("ai_inpait_enable"), enable}, {QStringLiteral("ai_inpait_vendors"), json}};
}

// Reduces a list to its vendor names, so that one comparison covers both content and order. Vendor
// equality would not do, because it ignores the name.
QStringList names(const QList<AiImageApiVendor>& vendors) {
  QStringList out;
  for (const AiImageApiVendor& v : vendors) out << v.vendor();
  return out;
}

// image2 lists its official vendor second, which separates "first official" from "first";
// nanoBanana has no official vendor at all.
const char* kTwoPresets = R"({
  "image2": [{"vendor": "Relay A", "baseUrl": "https://a.example/v1"},
             {"vendor": "OpenAI", "baseUrl": "https://api.openai.com/v1", "isOfficial": true}],
  "nanoBanana": [{"vendor": "Relay B", "baseUrl": "https://b.example/v1"}]
})";

// Before any apply() the stored map is empty, yet vendorsFor still gives one built-in official
// vendor for each preset.
TEST(AiInpaintRemoteConfig, StartsDisabledWithBuiltInVendors) {
  const AiInpaintRemoteConfig config;
  EXPECT_FALSE(config.enabled());
  EXPECT_TRUE(config.vendorsByPreset().isEmpty());
  const QList<AiImageApiVendor> image2 = config.vendorsFor(Preset::image2);
  ASSERT_EQ(image2.size(), 1);
  EXPECT_EQ(image2[0].vendor(), "OpenAI");
  EXPECT_EQ(image2[0].baseUrl(), QString::fromLatin1(kOpenAiOfficialBaseUrl));
  EXPECT_TRUE(image2[0].baseUrl().endsWith("/v1"));
  EXPECT_TRUE(image2[0].isOfficial());
  EXPECT_FALSE(image2[0].isCustom());
  const QList<AiImageApiVendor> nano = config.vendorsFor(Preset::nanoBanana);
  ASSERT_EQ(nano.size(), 1);
  EXPECT_EQ(nano[0].vendor(), "Google AI");
  EXPECT_TRUE(nano[0].baseUrl().endsWith("/v1beta/openai"));
  EXPECT_TRUE(nano[0].isOfficial());
  EXPECT_FALSE(nano[0].isCustom());
}

TEST(AiInpaintRemoteConfig, EnabledOnlyByTheExactTextOne) {
  struct Case {
    std::optional<const char*> value;
    bool enabled;
  };
  AiInpaintRemoteConfig config;
  // The value is compared as it stands, without trimming or number parsing, so " 1" and "1.0" do
  // not enable. One object serves all cases: the second "1" turns the switch on again so that the
  // absent key is shown to turn it off.
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{" 1", false}, Case{"1.0", false},
                        Case{"true", false}, Case{"", false}, Case{"1", true}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.value ? *c.value : "(absent)");
    Config map;
    if (c.value) map.insert(QStringLiteral("ai_inpait_enable"), QString::fromUtf8(*c.value));
    config.apply(map);
    EXPECT_EQ(config.enabled(), c.enabled);
  }
}

TEST(AiInpaintRemoteConfig, EveryApplyReplacesTheVendorLists) {
  AiInpaintRemoteConfig config;
  config.apply(withVendors(QString::fromUtf8(kTwoPresets)));
  EXPECT_EQ(names(config.vendorsFor(Preset::image2)), (QStringList{"Relay A", "OpenAI"}));
  EXPECT_EQ(names(config.vendorsFor(Preset::nanoBanana)), (QStringList{"Relay B"}));

  // A later configuration without nanoBanana must not keep the earlier list.
  config.apply(withVendors(R"({"image2": [{"vendor": "Relay C", "baseUrl": "https://c.example"}]})"));
  // Tests the stored map itself, since vendorsFor would hide a leftover or missing list behind its
  // fallback.
  EXPECT_EQ(config.vendorsByPreset().keys(), (QStringList{"image2"}));
  EXPECT_EQ(names(config.vendorsFor(Preset::image2)), (QStringList{"Relay C"}));
  EXPECT_EQ(names(config.vendorsFor(Preset::nanoBanana)), (QStringList{"Google AI"}));

  // An empty map clears the lists as well, so image2 goes back from Relay C to the built-in
  // vendor.
  config.apply({});
  EXPECT_TRUE(config.vendorsByPreset().isEmpty());
  EXPECT_EQ(names(config.vendorsFor(Preset::image2)), (QStringList{"OpenAI"}));
}

TEST(AiInpaintRemoteConfig, UnreadableVendorTextLeavesNoListsAndKeepsTheSwitch) {
  AiInpaintRemoteConfig config;
  // The texts fail in different ways: some do not parse, the array is valid JSON but not an
  // object, and the empty text returns before parsing.
  for (const char* text : {"not json", "{\"image2\": [", "[{\"vendor\": \"A\", \"baseUrl\": \"https://a\"}]",
                           "\"text\"", "42", "null", ""}) {
    SCOPED_TRACE(text);
    // Good lists are loaded again before each text, so the empty map afterwards is the work of
    // that text and not left from the previous round.
    config.apply(withVendors(QString::fromUtf8(kTwoPresets)));
    ASSERT_EQ(config.vendorsByPreset().size(), 2);
    config.apply(withVendors(QString::fromUtf8(text)));
    EXPECT_TRUE(config.vendorsByPreset().isEmpty());
    // The helper passes "1" each time, and unreadable vendor text must not switch the feature off.
    EXPECT_TRUE(config.enabled());
    EXPECT_EQ(names(config.vendorsFor(Preset::nanoBanana)), (QStringList{"Google AI"}));
  }
}

TEST(AiInpaintRemoteConfig, ReadsOfficialFlagsAndDropsIncompleteEntries) {
  AiInpaintRemoteConfig config;
  // The first eight entries differ in their flag, the next four lack a name or an address, and the
  // numeric name is read as text. The last four are not objects and are skipped.
  config.apply(withVendors(R"({"image2": [
      {"vendor": "T", "baseUrl": "https://t", "isOfficial": true},
      {"vendor": "N", "baseUrl": "https://n", "isOfficial": 1},
      {"vendor": "S", "baseUrl": "https://s", "isOfficial": "1"},
      {"vendor": "F", "baseUrl": "https://f", "isOfficial": false},
      {"vendor": "Z", "baseUrl": "https://z", "isOfficial": 0},
      {"vendor": "W", "baseUrl": "https://w", "isOfficial": "true"},
      {"vendor": "two", "baseUrl": "https://2", "isOfficial": 2},
      {"vendor": "absent", "baseUrl": "https://absent"},
      {"vendor": "", "baseUrl": "https://no-name"},
      {"baseUrl": "https://no-name-either"},
      {"vendor": "no url"},
      {"vendor": "empty url", "baseUrl": ""},
      {"vendor": 7, "baseUrl": "https://numeric-name"},
      "text", 5, null, []
    ]})"));
  const QList<AiImageApiVendor> vendors = config.vendorsFor(Preset::image2);
  // Nine entries survive in their original order. An odd flag value never drops a vendor; only a
  // missing name or address does so here.
  EXPECT_EQ(names(vendors), (QStringList{"T", "N", "S", "F", "Z", "W", "two", "absent", "7"}));
  QList<bool> official;
  for (const AiImageApiVendor& v : vendors) {
    official << v.isOfficial();
    EXPECT_FALSE(v.isCustom()) << v.vendor().toStdString();
  }
  // None of these hosts is a built-in official one, so no flag counts.
  EXPECT_EQ(official, (QList<bool>(9, false)));
}

TEST(AiInpaintRemoteConfig, OnlyBuiltInHostsCountAsOfficialAndPlainHttpIsDropped) {
  AiInpaintRemoteConfig config;
  // The flags are all truthy where present, so the outcome depends on the address. The lookalike
  // merely begins with an official host name, so it stays in the list without the mark.
  config.apply(withVendors(R"({"image2": [
      {"vendor": "real", "baseUrl": "https://api.openai.com/v1/", "isOfficial": "1"},
      {"vendor": "google", "baseUrl": "https://generativelanguage.googleapis.com/v1beta/openai", "isOfficial": 1},
      {"vendor": "lookalike", "baseUrl": "https://api.openai.com.evil.example/v1", "isOfficial": true},
      {"vendor": "plain", "baseUrl": "http://relay.example/v1", "isOfficial": true},
      {"vendor": "plain official", "baseUrl": "http://api.openai.com/v1", "isOfficial": true},
      {"vendor": "loopback", "baseUrl": "http://127.0.0.1:8080/v1"}
    ]})"));
  const QList<AiImageApiVendor> vendors = config.vendorsFor(Preset::image2);
  // Both plain-http entries are dropped, even the one naming an official host, while http to the
  // loopback address is accepted. The Google host keeps its mark under image2, so the official
  // test is not tied to the preset.
  EXPECT_EQ(names(vendors), (QStringList{"real", "google", "lookalike", "loopback"}));
  QList<bool> official;
  for (const AiImageApiVendor& v : vendors) official << v.isOfficial();
  EXPECT_EQ(official, (QList<bool>{true, true, false, false}));
  EXPECT_EQ(vendors[2].host(), "api.openai.com.evil.example");
}

TEST(AiInpaintRemoteConfig, PresetWithoutUsableEntriesFallsBackToBuiltIn) {
  AiInpaintRemoteConfig config;
  // Two ways to end up without a list: image2 holds an object where an array is expected, and both
  // nanoBanana entries lack a usable address.
  config.apply(withVendors(R"({"image2": {"vendor": "not a list", "baseUrl": "https://x"},
                               "nanoBanana": [{"vendor": "G1"}, {"vendor": "G2", "baseUrl": ""}]})"));
  EXPECT_TRUE(config.vendorsByPreset().isEmpty());
  // Vendor equality looks at the address alone, which is why the checks below also compare the
  // name.
  EXPECT_EQ(config.vendorsFor(Preset::image2), AiInpaintRemoteConfig::defaultVendors(Preset::image2));
  const QList<AiImageApiVendor> nano = config.vendorsFor(Preset::nanoBanana);
  ASSERT_EQ(nano.size(), 1);
  EXPECT_EQ(nano[0].vendor(), "Google AI");
  EXPECT_EQ(nano[0].baseUrl(), QString::fromLatin1(kGoogleAiOfficialBaseUrl));
}

TEST(AiInpaintRemoteConfig, NormalisationTrimsAndDropsTrailingSlashes) {
  // Each pair is input and expected result. Slashes inside the address stay, and " / " becomes "/"
  // after trimming and then nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"https://a.example/v1", "https://a.example/v1"},
      {"  https://a.example/v1/// \t", "https://a.example/v1"},
      // Blanks are trimmed once, before the slashes go.
      {"https://a.example/v1/ /", "https://a.example/v1/ "},
      {"https://a.example//v1", "https://a.example//v1"},
      {" / ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(AiInpaintRemoteConfig::normalizeBaseUrl(QString::fromUtf8(in)), QString::fromUtf8(out));
  }
}

TEST(AiInpaintRemoteConfig, BaseUrlsDifferingOnlyByBlanksAndSlashesAreOneVendor) {
  const AiImageApiVendor plain(QStringLiteral("A"), QStringLiteral("https://a.example/v1"), false, false);
  // Differs from the first vendor in name, flags and padding, so equality can come only from the
  // normalised address.
  const AiImageApiVendor padded(QStringLiteral("other name"), QStringLiteral(" https://a.example/v1/// "), true, true);
  const AiImageApiVendor otherPath(QStringLiteral("A"), QStringLiteral("https://a.example/v2"), false, false);
  EXPECT_EQ(plain, padded);
  // Equal vendors must hash alike for the same seed, or the set below could hold both. With that,
  // three vendors leave two members.
  EXPECT_EQ(qHash(plain, 7), qHash(padded, 7));
  EXPECT_NE(plain, otherPath);
  EXPECT_EQ((QSet<AiImageApiVendor>{plain, padded, otherPath}).size(), 2);
  // Normalising is for comparison only; the stored text keeps its blanks and slashes.
  EXPECT_EQ(padded.baseUrl(), " https://a.example/v1/// ");

  AiInpaintRemoteConfig config;
  config.apply(withVendors(R"({"image2": [{"vendor": "A", "baseUrl": "https://a.example/v1/"}]})"));
  const std::optional<AiImageApiVendor> found = config.vendorForBaseUrl(Preset::image2, QStringLiteral("  https://a.example/v1//"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->vendor(), "A");
  // Four lookups and checks that depend on exact scope: a URL of only slashes is blank, a missing
  // path is a different address, and nanoBanana does not see the vendors of image2.
  EXPECT_FALSE(config.vendorForBaseUrl(Preset::image2, QStringLiteral(" // ")));
  EXPECT_FALSE(config.vendorForBaseUrl(Preset::image2, QStringLiteral("https://a.example")));
  EXPECT_FALSE(config.vendorForBaseUrl(Preset::nanoBanana, QStringLiteral("https://a.example/v1")));
  // The padded vendor has another name and is flagged custom, yet counts as a preset vendor
  // because its address is in the list.
  EXPECT_TRUE(config.isPresetVendor(Preset::image2, padded));
  EXPECT_FALSE(config.isPresetVendor(Preset::image2, otherPath));
}

TEST(AiInpaintRemoteConfig, DefaultVendorIsTheFirstOfficialElseTheFirst) {
  AiInpaintRemoteConfig config;
  config.apply(withVendors(QString::fromUtf8(kTwoPresets)));
  // OpenAI is second in its list but wins as the first official vendor. Relay B wins for want of
  // an official one.
  EXPECT_EQ(config.defaultVendorFor(Preset::image2).vendor(), "OpenAI");
  EXPECT_EQ(config.defaultVendorFor(Preset::nanoBanana).vendor(), "Relay B");
  config.apply({});
  EXPECT_EQ(config.defaultVendorFor(Preset::nanoBanana).vendor(), "Google AI");
}

TEST(AiInpaintRemoteConfig, ResolvesAStoredConnectionToAVendor) {
  AiInpaintRemoteConfig config;
  config.apply(withVendors(QString::fromUtf8(kTwoPresets)));
  // The trailing slash is deliberate: the stored connection below has none, so the match needs
  // normalising, and the result must still show this vendor's own text.
  const QList<AiImageApiVendor> custom = {
      AiImageApiVendor(QStringLiteral("Mine"), QStringLiteral("https://mine.example/v1/"), false, true)};
  struct Case {
    const char* what;
    const char* baseUrl;
    const char* vendorName;
    const char* name;
    const char* resultUrl;
    bool official;
    bool isCustom;
  };
  // The cases follow the order of the resolution steps. "  / " normalises to nothing and so gets
  // the default vendor, OpenAI. In the last case the blank name is replaced by the default label,
  // while the padded address comes back unchanged.
  const Case cases[] = {
      {"preset vendor", " https://a.example/v1/ ", "ignored", "Relay A", "https://a.example/v1", false, false},
      {"blank: default vendor", "  / ", "ignored", "OpenAI", "https://api.openai.com/v1", true, false},
      {"custom vendor", "https://mine.example/v1", "ignored", "Mine", "https://mine.example/v1/", false, true},
      {"unknown, named", "https://other.example/v1", "  Other  ", "Other", "https://other.example/v1", false, true},
      {"unknown, unnamed", " https://other.example/v1/ ", "  ", "自定义", " https://other.example/v1/ ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AiImageApiVendor v = config.resolveVendorWithCustom(Preset::image2, QString::fromUtf8(c.baseUrl),
                                                              QString::fromUtf8(c.vendorName), custom);
    EXPECT_EQ(v.vendor(), QString::fromUtf8(c.name));
    EXPECT_EQ(v.baseUrl(), QString::fromUtf8(c.resultUrl));
    EXPECT_EQ(v.isOfficial(), c.official);
    EXPECT_EQ(v.isCustom(), c.isCustom);
  }
}

TEST(AiInpaintRemoteConfig, ChoiceListAddsNewCustomVendorsThenThePlaceholder) {
  AiInpaintRemoteConfig config;
  config.apply(withVendors(QString::fromUtf8(kTwoPresets)));
  const AiImageApiVendor placeholder = AiInpaintRemoteConfig::newCustomPlaceholder();
  // Mixes entries to skip with entries to keep: a placeholder, a copy of a preset address, and a
  // second vendor at C's address once its slashes and blank are removed.
  const QList<AiImageApiVendor> custom = {
      placeholder,
      AiImageApiVendor(QStringLiteral("C"), QStringLiteral("https://c.example"), false, true),
      AiImageApiVendor(QStringLiteral("copy of A"), QStringLiteral("https://a.example/v1/"), false, true),
      AiImageApiVendor(QStringLiteral("C again"), QStringLiteral("https://c.example// "), false, true),
      AiImageApiVendor(QStringLiteral("D"), QStringLiteral("https://d.example"), false, true),
  };
  const QList<AiImageApiVendor> options = config.vendorOptionsFor(Preset::image2, custom);
  // The preset's two vendors come first, C and D follow in their given order, and the placeholder
  // closes the list. Of the two vendors sharing an address, the earlier one, C, is kept.
  EXPECT_EQ(names(options), (QStringList{"Relay A", "OpenAI", "C", "D", "自定义服务商..."}));
  EXPECT_TRUE(options.last().isNewCustomPlaceholder());
  EXPECT_TRUE(options.last().isCustom());
  EXPECT_FALSE(options.last().isOfficial());
  EXPECT_EQ(names(config.vendorOptionsFor(Preset::nanoBanana, {})), (QStringList{"Relay B", "自定义服务商..."}));

  // The placeholder is never a preset vendor, even if the backend listed its address.
  config.apply(withVendors(R"({"image2": [{"vendor": "odd", "baseUrl": "__custom_new__"}]})"));
  // The lookup finds nothing because the backend entry was dropped for its address, leaving the
  // built-in list. isPresetVendor refuses the placeholder before it looks anything up.
  EXPECT_FALSE(config.vendorForBaseUrl(Preset::image2, QStringLiteral("__custom_new__")));
  EXPECT_FALSE(config.isPresetVendor(Preset::image2, placeholder));
}

}  // namespace
}  // namespace zv
