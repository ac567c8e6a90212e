#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zv {

// The pick quota and upsell rules, shared by the pick screen's dock and the
// local pick server so that both give the same answer. Pure functions:
// missing settings or packages allow the confirmation.

// What the rules read of a project's pick settings.
struct PpQuotaSettings {
  int upsellEnabled = 0;                      // above 0: upselling on
  qint64 upsellPerPhotoExtraCents = 0;        // price of each extra photo
  std::optional<qint64> baseSelectableCount;  // none: no base quota
};

// What the rules read of one upsell package.
struct PpQuotaPackage {
  qint64 id = 0;
  qint64 photoCount = 0;  // 0 or less covers no photo
  qint64 priceCents = 0;
};

// Photos picked beyond the base quota (0 without one, never below 0).
qint64 ppPickExtraPhotoCount(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings);

// Upsell on, no per-photo price, a base quota of exactly 0, some package,
// and at least one photo picked beyond the quota.
bool ppPickRequiresPackageChoiceBeforeConfirm(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings,
                                              const QList<PpQuotaPackage>& packages);
// "请先选择优惠套餐", "所选套餐包含张数不足，请补充套餐或调整选片", or none
// when the confirmation is allowed.
std::optional<QString> ppPickConfirmPackageGateMessage(const QSet<qint64>& selectedPackageIds, qint64 selectedCount,
                                                       const std::optional<PpQuotaSettings>& settings,
                                                       const QList<PpQuotaPackage>& packages);
// Something picked, a base quota of exactly 0, no per-photo price and no
// package at all: nothing to pay with (upsell on or off).
bool ppPickFloatingPickConfirmBlocked(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings,
                                      const QList<PpQuotaPackage>& packages);
// The amount due in cents: the selected packages' prices plus the
// per-photo price of the extra photos they do not cover.
qint64 ppPickExtraTotalCentsWithSelection(const QSet<qint64>& selectedPackageIds, qint64 selectedCount,
                                          const std::optional<PpQuotaSettings>& settings,
                                          const QList<PpQuotaPackage>& packages);
// The N of "n / N": the base quota while nothing can be bought, else `count`.
qint64 ppPickOptionalSelectableCount(const std::optional<PpQuotaSettings>& settings, qint64 count,
                                     const QList<PpQuotaPackage>& packages);

// Cents as yuan without trailing zeros: 1250 → "12.5", 1200 → "12",
// 1205 → "12.05", -150 → "-1.5".
QString ppPickFormatYuanFromCents(qint64 cents);
// A typed yuan price in cents, rounded half away from zero ("19.99" →
// 1999, "12." → 1200); none for an empty, negative or unreadable text.
std::optional<qint64> ppParseYuanToCents(const QString& text);

}  // namespace zv
