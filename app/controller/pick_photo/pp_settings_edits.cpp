/*
 * Holds the decisions behind the pick settings forms as functions of their arguments alone, with
 * no widget or database access. Tags travel as one comma-separated text that is split, changed and
 * joined again. The package rules all rest on one count of required packages, and a refusal is
 * returned as the warning text to show, with an empty optional meaning the change may go ahead.
 */
#include "controller/pick_photo/pp_settings_edits.h"

#include <algorithm>

#include "utils/gpr_roster_transparent_export.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

// Null and empty text give no pieces at all. Splitting empty text would give one empty piece, and
// adding 甲 to it would then store ",甲". Blank pieces inside a longer text are kept, so an edit
// writes them back as they were.
QStringList ppStoredPieces(const std::optional<QString>& tags) {
  if (!tags || tags->isEmpty()) return {};
  return tags->split(QLatin1Char(','));
}

// Leaves out the package being edited, so that its own mark never counts against it.
int ppRequiredCount(const QList<PpUpsellPackageFields>& packages, qint64 except) {
  return int(std::count_if(packages.cbegin(), packages.cend(),
                           [except](const PpUpsellPackageFields& p) { return p.id != except && p.isRequired > 0; }));
}

}  // namespace

QStringList ppOfferedTags(const std::optional<QString>& tags) {
  QStringList out;
  for (const QString& piece : ppStoredPieces(tags)) {
    // The piece is passed on untrimmed, because removal matches the stored piece exactly.
    if (!piece.trimmed().isEmpty()) out << piece;
  }
  return out;
}

QString ppTagsWithAdded(const std::optional<QString>& tags, const QString& tag) {
  QStringList pieces = ppStoredPieces(tags);
  pieces << tag;
  return pieces.join(QLatin1Char(','));
}

QString ppTagsWithRemoved(const std::optional<QString>& tags, const QString& tag) {
  QStringList pieces = ppStoredPieces(tags);
  pieces.removeOne(tag);
  return pieces.join(QLatin1Char(','));
}

std::optional<QString> ppAcceptedLocalTag(const QString& typed) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed.left(4);
}

// Opaque white is 4294967295, more than a signed 32-bit integer can hold, hence the 64-bit result.
qint64 ppWatermarkArgb(const QColor& colour) {
  return qint64(gprArgbFromChannels(colour.alphaF(), colour.redF(), colour.greenF(), colour.blueF()));
}

std::optional<QString> ppRequiredToggleRefusal(const QList<PpUpsellPackageFields>& packages, qint64 id,
                                               int allowMulti) {
  const auto it = std::find_if(packages.cbegin(), packages.cend(),
                               [id](const PpUpsellPackageFields& p) { return p.id == id; });
  // An id that isn't in the list counts as not required, so it is judged as a package about to be
  // marked.
  const bool required = it != packages.cend() && it->isRequired > 0;
  if (!required && allowMulti < 1 && ppRequiredCount(packages, id) > 0) {
    return QStringLiteral("不支持多选时仅可设一个必选套餐");
  }
  return std::nullopt;
}

std::optional<QString> ppAllowMultiOffRefusal(const QList<PpUpsellPackageFields>& packages) {
  // -1 is passed to leave no package out. One required package passes, two are refused.
  if (ppRequiredCount(packages, -1) > 1) return QStringLiteral("存在多个必选套餐时，不可关闭套餐多选");
  return std::nullopt;
}

std::optional<QString> ppRequiredSaveRefusal(const QList<PpUpsellPackageFields>& stored, qint64 editedId,
                                             bool required, int allowMulti) {
  if (required && allowMulti < 1 && ppRequiredCount(stored, editedId) > 0) {
    return QStringLiteral("不支持多选时仅可设一个必选套餐");
  }
  return std::nullopt;
}

// Checks run in the order name, count, price, and the first failure decides the warning, so a form
// with several bad boxes reports only one.
std::variant<PpPackageFormValues, QString> ppReadPackageForm(const PpPackageFormText& text) {
  PpPackageFormValues v;
  v.name = text.name.trimmed();
  if (v.name.isEmpty()) return QStringLiteral("请填写套餐名称");
  const QString count = text.photoCount.trimmed();
  if (!count.isEmpty()) {
    bool ok = false;
    v.photoCount = count.toLongLong(&ok);
    // ok is false for text such as "x" and for numbers beyond 64 bits; "-2" parses and is caught
    // by the sign test.
    if (!ok || v.photoCount < 0) return QStringLiteral("照片张数无效");
  }
  if (!text.price.trimmed().isEmpty()) {
    const std::optional<qint64> cents = ppParseYuanToCents(text.price);
    if (!cents || *cents < 0) return QStringLiteral("套餐价格无效");
    v.priceCents = *cents;
  }
  // Not refused like the price: the parse result is taken as it comes, so a blank box gives none
  // while "0" gives 0 cents.
  v.strikePriceCents = ppParseYuanToCents(text.strikePrice);
  return v;
}

QString ppCountText(qint64 count) { return count < 1 ? QString() : QString::number(count); }

QString ppYuanText(std::optional<qint64> cents) {
  return !cents || *cents < 1 ? QString() : ppPickFormatYuanFromCents(*cents);
}

// With rows 3 (default), 1 and 2, an earlier choice of 2 is kept, while 9 is no longer there and
// gives 3.
std::optional<qint64> ppPresetSelectionAfterReload(const QList<PpPresetRow>& rows, std::optional<qint64> before) {
  if (before) {
    for (const PpPresetRow& r : rows) {
      if (r.id == *before) return r.id;
    }
  }
  for (const PpPresetRow& r : rows) {
    if (r.isDefault) return r.id;
  }
  // Must come before min_element, whose result is dereferenced and would be the end iterator for
  // an empty list.
  if (rows.isEmpty()) return std::nullopt;
  return std::min_element(rows.cbegin(), rows.cend(), [](const PpPresetRow& a, const PpPresetRow& b) {
           return a.id < b.id;
         })->id;
}

}  // namespace zv
