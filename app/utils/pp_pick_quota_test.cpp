/*
 * Pins the quota rules with small settings and package lists whose results can be worked out by
 * hand. The gate table checks the message and the rule behind it on the same inputs; the later
 * cases cover the blocked confirmation, the amount due, the selectable count and the yuan texts in
 * both directions.
 */
#include "utils/pp_pick_quota.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Takes the base first, as the value the cases vary most, and reorders it to the struct's field
// order: enabled, per-photo price, base.
PpQuotaSettings upsell(std::optional<qint64> base, qint64 perPhoto = 0, int enabled = 1) {
  return {enabled, perPhoto, base};
}

TEST(PpPickQuota, ConfirmGateNamesWhatIsMissing) {
  // Each package reads id, photo count, price in cents.
  const QList<PpQuotaPackage> two{{1, 3, 1000}, {2, 2, 800}};
  const QList<PpQuotaPackage> withEmpty{{1, 3, 1000}, {2, 0, 800}, {3, -4, 100}};
  const QString choose = QStringLiteral("请先选择优惠套餐");
  const QString shortOf = QStringLiteral("所选套餐包含张数不足，请补充套餐或调整选片");
  const struct {
    const char* what;
    std::optional<PpQuotaSettings> settings;
    QList<PpQuotaPackage> packages;
    qint64 picked;
    QSet<qint64> selected;
    std::optional<QString> message;
  } cases[] = {
      {"nothing selected", upsell(0), two, 5, {}, choose},
      {"one package of 3 for 5", upsell(0), two, 5, {1}, shortOf},
      {"3 and 2 cover 5", upsell(0), two, 5, {1, 2}, std::nullopt},
      {"counts of 0 or less add nothing", upsell(0), withEmpty, 5, {1, 2, 3}, shortOf},
      {"no base quota", upsell(std::nullopt), two, 50, {}, std::nullopt},
      {"base 10 with 15 picked", upsell(10), two, 15, {}, std::nullopt},
      {"a per-photo price", upsell(0, 500), two, 5, {}, std::nullopt},
      {"upsell off", upsell(0, 0, 0), two, 5, {}, std::nullopt},
      {"nothing picked", upsell(0), two, 0, {}, std::nullopt},
      {"no settings", std::nullopt, two, 5, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ppPickConfirmPackageGateMessage(c.selected, c.picked, c.settings, c.packages), c.message);
    // A required choice normally comes with a message. The one exception is the case where the
    // choice is still required but already sufficient; it is found by its text, so renaming that
    // case means changing this line too.
    EXPECT_EQ(ppPickRequiresPackageChoiceBeforeConfirm(c.picked, c.settings, c.packages),
              c.message.has_value() || std::string(c.what) == "3 and 2 cover 5");
  }
}

TEST(PpPickQuota, FloatingConfirmIsBlockedOnlyWhenNothingCanPay) {
  EXPECT_TRUE(ppPickFloatingPickConfirmBlocked(1, upsell(0), {}));
  EXPECT_TRUE(ppPickFloatingPickConfirmBlocked(1, upsell(0, 0, 0), {})) << "upsell off plays no part";
  EXPECT_FALSE(ppPickFloatingPickConfirmBlocked(0, upsell(0), {}));
  EXPECT_FALSE(ppPickFloatingPickConfirmBlocked(3, upsell(0, 500), {}));
  // A single package lifts the block, since there is then something to buy.
  EXPECT_FALSE(ppPickFloatingPickConfirmBlocked(3, upsell(0), {{1, 1, 1}}));
  EXPECT_FALSE(ppPickFloatingPickConfirmBlocked(3, upsell(std::nullopt), {}));
  EXPECT_FALSE(ppPickFloatingPickConfirmBlocked(3, std::nullopt, {}));
}

TEST(PpPickQuota, ExtraTotalAndSelectableCount) {
  // Package 2 covers no photo but still has a price, which shows that cost and coverage are
  // counted apart.
  const QList<PpQuotaPackage> ab{{1, 5, 3000}, {2, 0, 2000}};
  // 18 picked on a base of 10 leaves 8 extra; package 1 covers 5, so 3 * 500 = 1500 is added to
  // 3000 + 2000.
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({1, 2}, 18, upsell(10, 500), ab), 6500);
  EXPECT_EQ(ppPickFormatYuanFromCents(6500), QStringLiteral("65"));
  // Without a selection all 8 extra photos are charged at 500.
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({}, 18, upsell(10, 500), ab), 4000);
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({}, 18, upsell(std::nullopt, 500), ab), 0);
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({1}, 18, upsell(10, 500, 0), ab), 0);
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({}, 18, upsell(10), {}), 0);
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({1}, 12, upsell(10, 500), ab), 3000) << "covered beyond the extra";
  EXPECT_EQ(ppPickExtraTotalCentsWithSelection({}, 18, std::nullopt, ab), 0);

  // Packages exist here, but with upselling off they cannot be bought, so the base is the limit.
  EXPECT_EQ(ppPickOptionalSelectableCount(upsell(20, 0, 0), 80, ab), 20);
  EXPECT_EQ(ppPickOptionalSelectableCount(upsell(20), 80, ab), 80);
  EXPECT_EQ(ppPickOptionalSelectableCount(upsell(20), 80, {}), 20) << "nothing to buy";
  // Without a base the count is returned even though upselling is off, because the missing base is
  // tested first.
  EXPECT_EQ(ppPickOptionalSelectableCount(upsell(std::nullopt, 0, 0), 80, {}), 80);
  EXPECT_EQ(ppPickOptionalSelectableCount(std::nullopt, 80, {}), 80);
}

TEST(PpPickQuota, YuanTexts) {
  for (const auto& [cents, text] : std::initializer_list<std::pair<qint64, const char*>>{
           {1250, "12.5"}, {1200, "12"}, {1000, "10"}, {1205, "12.05"}, {5, "0.05"}, {0, "0"}, {-150, "-1.5"},
           {150, "1.5"}, {200, "2"}, {125, "1.25"}, {-5, "-0.05"}}) {
    SCOPED_TRACE(cents);
    EXPECT_EQ(ppPickFormatYuanFromCents(cents), QString::fromLatin1(text));
  }
  // 0.125 is exact in binary, so 12.5 cents is a true half and shows the rounding away from zero
  // to 13.
  for (const auto& [text, cents] : std::initializer_list<std::pair<const char*, std::optional<qint64>>>{
           {"12.345", 1235}, {"19.99", 1999}, {"12.", 1200}, {"-1", std::nullopt}, {"", std::nullopt},
           {"  ", std::nullopt}, {"0", 0}, {" 8.5 ", 850}, {"abc", std::nullopt}, {"inf", std::nullopt},
           {"nan", std::nullopt}, {"0.125", 13}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ppParseYuanToCents(QString::fromLatin1(text)), cents);
  }
}

}  // namespace
}  // namespace zv
