// The rules of the pick settings forms that hold no widget: the offered
// tags as stored text, the tag input's cut, the text colour as ARGB, the
// package refusals and the reading of a package or template form, and the
// preset manager's choice of a selection after a reload.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_upsell_records.h"

namespace zv {

// The chips of the stored tags: the pieces between commas, blank ones left out.
QStringList ppOfferedTags(const std::optional<QString>& tags);
// The stored text with [tag] appended (duplicates allowed).
QString ppTagsWithAdded(const std::optional<QString>& tags, const QString& tag);
// The stored text without the first piece equal to [tag]; empty text when
// none is left.
QString ppTagsWithRemoved(const std::optional<QString>& tags, const QString& tag);
// What the tag input hands on: the trimmed text cut to four UTF-16 units;
// none for blank text, which leaves the input open.
std::optional<QString> ppAcceptedLocalTag(const QString& typed);

// A colour as the 32-bit ARGB value the watermark columns store (each
// channel × 255, rounded half up, so alpha 0.5 is 128).
qint64 ppWatermarkArgb(const QColor& colour);
// The stored opacity and grid cell as the section shows them.
inline int ppShownOpacity(int stored) { return stored < 0 ? 0 : (stored > 100 ? 100 : stored); }
inline int ppShownGridIndex(int stored) { return stored < 0 ? 0 : (stored > 8 ? 8 : stored); }

// Refusals of the package section, as their warning texts; none: allowed.
// Marking [id] required while single choice holds another required package.
std::optional<QString> ppRequiredToggleRefusal(const QList<PpUpsellPackageFields>& packages, qint64 id,
                                               int allowMulti);
// Turning "套餐可多选" off while two or more packages are required.
std::optional<QString> ppAllowMultiOffRefusal(const QList<PpUpsellPackageFields>& packages);
// Saving the form of package [editedId] (0 for a new one) as required.
std::optional<QString> ppRequiredSaveRefusal(const QList<PpUpsellPackageFields>& stored, qint64 editedId,
                                             bool required, int allowMulti);

// A package or template form as typed.
struct PpPackageFormText {
  QString name;
  QString photoCount;
  QString price;
  QString strikePrice;
};
struct PpPackageFormValues {
  QString name;  // trimmed
  qint64 photoCount = 0;
  qint64 priceCents = 0;
  std::optional<qint64> strikePriceCents;
  bool operator==(const PpPackageFormValues&) const = default;
};
// The values, or the warning that refuses the save: "请填写套餐名称",
// "照片张数无效", "套餐价格无效". Blank count and price give 0, a blank
// strike price none.
std::variant<PpPackageFormValues, QString> ppReadPackageForm(const PpPackageFormText& text);
// A form's boxes filled from stored values: empty below 1 (cent).
QString ppCountText(qint64 count);
QString ppYuanText(std::optional<qint64> cents);

// The preset the manager selects after reading [ids] (default first): the
// one selected before when it is still there, else the default (first
// flagged, else the lowest id), else none.
struct PpPresetRow {
  qint64 id = 0;
  bool isDefault = false;
};
std::optional<qint64> ppPresetSelectionAfterReload(const QList<PpPresetRow>& rows, std::optional<qint64> before);

}  // namespace zv
