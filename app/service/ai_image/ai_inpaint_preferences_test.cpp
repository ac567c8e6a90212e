/*
 * Exercises the prompt history and the stored quality and tier settings of the region edit. The
 * history tests work on objects in memory, following a prompt through trimming, reordering and the
 * cap of ten, and through the favourites toggle. The storage tests put raw values under the
 * setting keys and read them back through the load functions, so the stored spelling is tested
 * along with the fallback.
 */
#include "service/ai_image/ai_inpaint_preferences.h"

#include "storage/app_storage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "ai_image_testing.h"

namespace zv {
namespace {

TEST(AiInpaintPromptHistory, RecentMovesToTheTopAndKeepsTen) {
  AiInpaintPromptHistory h;
  for (const char* t : {"a", "b", "c"}) h.recordUsed(QString::fromUtf8(t));
  EXPECT_EQ(h.recent(), (QStringList{"c", "b", "a"}));
  // The padded "  a " is trimmed before the comparison, so it moves the existing "a" to the front
  // and adds no second entry. The blank prompt further down trims to nothing and is ignored.
  h.recordUsed(QStringLiteral("  a "));
  EXPECT_EQ(h.recent(), (QStringList{"a", "c", "b"}));
  h.recordUsed(QStringLiteral("   "));
  EXPECT_EQ(h.recent().size(), 3);
  // Starting from a, c, b, the eight prompts p0 to p7 make eleven entries. The cap drops the
  // oldest, "b", which leaves "c" last; the next new prompt then pushes out "c".
  for (int i = 0; i < 8; ++i) h.recordUsed(QStringLiteral("p%1").arg(i));
  ASSERT_EQ(h.recent().size(), 10);
  EXPECT_EQ(h.recent().last(), "c");
  h.recordUsed(QStringLiteral("eleventh"));
  EXPECT_EQ(h.recent().size(), 10);
  EXPECT_EQ(h.recent().first(), "eleventh");
  EXPECT_FALSE(h.recent().contains("c"));
}

TEST(AiInpaintPromptHistory, FavouritesHideFromRecentDisplayAndToggleBack) {
  AiInpaintPromptHistory h;
  h.recordUsed(QStringLiteral("smile"));
  h.recordUsed(QStringLiteral("hat"));
  h.toggleFavorite(QStringLiteral(" smile "));
  EXPECT_EQ(h.favorites(), (QStringList{"smile"}));
  EXPECT_EQ(h.recentDisplay(), (QStringList{"hat"}));
  // Marking a favourite filters the display list but leaves recent() alone, which is why "smile"
  // returns to its old place once the mark is removed.
  EXPECT_EQ(h.recent(), (QStringList{"hat", "smile"}));
  h.toggleFavorite(QStringLiteral("smile"));
  EXPECT_TRUE(h.favorites().isEmpty());
  EXPECT_EQ(h.recentDisplay(), (QStringList{"hat", "smile"}));
}

TEST(AiInpaintPromptHistory, StoredListsAreReadLeniently) {
  // A value of the wrong type in place of a list reads as an empty list. Inside a list, text is
  // trimmed, the number 5 becomes "5", and the blank and null entries are dropped.
  const QJsonObject stored = QJsonDocument::fromJson(R"({"favorites": "nope", "recent": ["  x  ", "", 5, null, "y"]})").object();
  const AiInpaintPromptHistory h = AiInpaintPromptHistory::fromJson(stored);
  EXPECT_TRUE(h.favorites().isEmpty());
  EXPECT_EQ(h.recent(), (QStringList{"x", "5", "y"}));
}

class AiInpaintPreferencesStore : public testing_support::AiImageStorageTest {};

TEST_F(AiInpaintPreferencesStore, QualityAndTierReadOnlyTheExactWords) {
  struct Case {
    QJsonValue stored;
    AiInpaintGptQuality quality;
  };
  // Matching is case-sensitive and by type: "HIGH" and the number 3 both fall back to auto_.
  for (const Case& c : {Case{QJsonValue(), AiInpaintGptQuality::auto_}, Case{"HIGH", AiInpaintGptQuality::auto_},
                        Case{"high", AiInpaintGptQuality::high}, Case{"low", AiInpaintGptQuality::low},
                        Case{"medium", AiInpaintGptQuality::medium}, Case{3, AiInpaintGptQuality::auto_}}) {
    if (c.stored.isUndefined()) {
      appStorage().remove(QStringLiteral("ogp_ai_inpaint_gpt_quality"));
    } else {
      appStorage().write(QStringLiteral("ogp_ai_inpaint_gpt_quality"), c.stored);
    }
    EXPECT_EQ(loadAiInpaintGptQuality(), c.quality) << c.stored.toString().toStdString();
  }
  struct TierCase {
    const char* stored;
    AiInpaintOutputTier tier;
  };
  // The stored word is "k4", so "4k" and the capitalised "K2" are unknown and give the lowest
  // tier, k1.
  for (const TierCase& c : {TierCase{"4k", AiInpaintOutputTier::k1}, TierCase{"k4", AiInpaintOutputTier::k4},
                            TierCase{"k2", AiInpaintOutputTier::k2}, TierCase{"K2", AiInpaintOutputTier::k1}}) {
    appStorage().write(QStringLiteral("ogp_ai_inpaint_output_tier"), QString::fromUtf8(c.stored));
    EXPECT_EQ(loadAiInpaintOutputTier(), c.tier) << c.stored;
  }
  saveAiInpaintGptQuality(AiInpaintGptQuality::auto_);
  EXPECT_EQ(appStorage().read(QStringLiteral("ogp_ai_inpaint_gpt_quality")), "auto");
  saveAiInpaintOutputTier(AiInpaintOutputTier::k4);
  EXPECT_EQ(loadAiInpaintOutputTier(), AiInpaintOutputTier::k4);
  EXPECT_EQ(outputTierLongSide(AiInpaintOutputTier::k4), 3840);
  EXPECT_FALSE(gptQualityRequestValue(AiInpaintGptQuality::auto_).has_value());

  AiInpaintPromptHistory h;
  h.recordUsed(QStringLiteral("one"));
  h.save();
  EXPECT_EQ(AiInpaintPromptHistory::load().recent(), (QStringList{"one"}));
}

}  // namespace
}  // namespace zv
