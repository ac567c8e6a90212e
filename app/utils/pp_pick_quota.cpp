/*
 * Works out how many picked photos lie beyond the base quota, whether packages must cover them,
 * and what is due. The gate and the total take the extra count and the package coverage from the
 * same helpers, so they cannot disagree on either. Amounts are integer cents; a double appears
 * only while a typed price is parsed.
 */
#include "utils/pp_pick_quota.h"

#include <cmath>

namespace zv {

namespace {

// A missing base is not a base of 0: without one no photo is extra, while with 0 every picked
// photo is.
bool hasZeroBase(const PpQuotaSettings& s) { return s.baseSelectableCount && *s.baseSelectableCount == 0; }

// Goes through the packages, not the ids, so a selected id that matches no package covers nothing.
qint64 coveredBySelection(const QSet<qint64>& selected, const QList<PpQuotaPackage>& packages) {
  qint64 covered = 0;
  for (const PpQuotaPackage& p : packages) {
    if (selected.contains(p.id) && p.photoCount > 0) covered += p.photoCount;
  }
  return covered;
}

}  // namespace

qint64 ppPickExtraPhotoCount(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings) {
  if (!settings || !settings->baseSelectableCount) return 0;
  return std::max<qint64>(0, selectedCount - *settings->baseSelectableCount);
}

bool ppPickRequiresPackageChoiceBeforeConfirm(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings,
                                              const QList<PpQuotaPackage>& packages) {
  // The settings test comes first because the later terms dereference them. With a base of 0 the
  // extra count equals the picked count, so the last term means that something is picked.
  return settings && settings->upsellEnabled > 0 && settings->upsellPerPhotoExtraCents <= 0 && hasZeroBase(*settings) &&
         !packages.isEmpty() && ppPickExtraPhotoCount(selectedCount, settings) > 0;
}

std::optional<QString> ppPickConfirmPackageGateMessage(const QSet<qint64>& selectedPackageIds, qint64 selectedCount,
                                                       const std::optional<PpQuotaSettings>& settings,
                                                       const QList<PpQuotaPackage>& packages) {
  if (!ppPickRequiresPackageChoiceBeforeConfirm(selectedCount, settings, packages)) return std::nullopt;
  if (selectedPackageIds.isEmpty()) return QStringLiteral("请先选择优惠套餐");
  if (coveredBySelection(selectedPackageIds, packages) < ppPickExtraPhotoCount(selectedCount, settings)) {
    return QStringLiteral("所选套餐包含张数不足，请补充套餐或调整选片");
  }
  return std::nullopt;
}

// Needs an empty package list where the package choice rule needs a filled one, so the two never
// hold together.
bool ppPickFloatingPickConfirmBlocked(qint64 selectedCount, const std::optional<PpQuotaSettings>& settings,
                                      const QList<PpQuotaPackage>& packages) {
  return selectedCount >= 1 && settings && hasZeroBase(*settings) && settings->upsellPerPhotoExtraCents <= 0 &&
         packages.isEmpty();
}

qint64 ppPickExtraTotalCentsWithSelection(const QSet<qint64>& selectedPackageIds, qint64 selectedCount,
                                          const std::optional<PpQuotaSettings>& settings,
                                          const QList<PpQuotaPackage>& packages) {
  if (!settings || settings->upsellEnabled <= 0) return 0;
  const qint64 perPhoto = settings->upsellPerPhotoExtraCents;
  if (packages.isEmpty() && perPhoto <= 0) return 0;
  const qint64 extra = ppPickExtraPhotoCount(selectedCount, settings);
  if (selectedPackageIds.isEmpty()) return perPhoto * extra;
  qint64 sum = 0;
  for (const PpQuotaPackage& p : packages) {
    if (selectedPackageIds.contains(p.id)) sum += p.priceCents;
  }
  // A package is charged in full even when it covers more than needed: 12 picked on a base of 10
  // with a package of 5 leaves max(0, 2 - 5) = 0 to pay per photo.
  return sum + perPhoto * std::max<qint64>(0, extra - coveredBySelection(selectedPackageIds, packages));
}

qint64 ppPickOptionalSelectableCount(const std::optional<PpQuotaSettings>& settings, qint64 count,
                                     const QList<PpQuotaPackage>& packages) {
  if (!settings || !settings->baseSelectableCount) return count;
  const bool nothingToBuy = packages.isEmpty() && settings->upsellPerPhotoExtraCents <= 0;
  if (settings->upsellEnabled <= 0 || nothingToBuy) return *settings->baseSelectableCount;
  return count;
}

QString ppPickFormatYuanFromCents(qint64 cents) {
  // Whole cents in integers: a double's two-decimal text could round 1205 to "12.04".
  const qint64 magnitude = cents < 0 ? -cents : cents;
  // The sign is written apart because -5 / 100 is 0 and would lose it; the padding to two digits
  // turns 5 into "0.05".
  QString text = QStringLiteral("%1%2.%3")
                     .arg(cents < 0 ? QStringLiteral("-") : QString())
                     .arg(magnitude / 100)
                     .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  // At most two zeros go before the point is reached, so 1000 runs "10.00", "10.0", "10.", "10"
  // and keeps its whole part.
  if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

std::optional<qint64> ppParseYuanToCents(const QString& input) {
  QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.endsWith(QLatin1Char('.'))) text += QLatin1Char('0');
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  // Rounding is needed because 19.99 * 100 falls just under 1999 in a double, and a plain cast
  // would give 1998.
  return qint64(std::round(value * 100));
}

}  // namespace zv
