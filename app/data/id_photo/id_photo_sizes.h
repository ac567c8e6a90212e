// ID-photo sizes as the backend lists them: a named pixel size,
// optionally its printed size in millimetres, grouped into categories.
// Records are values; a configuration is read once per page and shared.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zv {

// Photo sizes wider or taller than this are never offered: their tiles
// and sheets would need memory out of all proportion to a printed photo.
inline constexpr int kIdPhotoMaxSidePx = 5000;

// Dots per inch on each axis.
struct IdPhotoDpi {
  int x = 0, y = 0;
  bool operator==(const IdPhotoDpi&) const = default;
};

struct IdPhotoSpec {
  QString id;
  QString name;
  QString category = QStringLiteral("other");
  std::optional<int> widthPx, heightPx;
  std::optional<double> widthMm, heightMm;
  bool custom = false;

  // Throws StateError naming the key when "id" or "name" is not a text, or
  // "category" / "custom" is of another type than text / boolean.
  static IdPhotoSpec fromJson(const QJsonObject& map);
  // Positive pixel sizes within kIdPhotoMaxSidePx, and not custom.
  bool selectable() const;
  // The resolution its pixels print at, px / (mm / 25.4) rounded, on
  // each axis; none unless both pixel and millimetre sides are positive.
  std::optional<IdPhotoDpi> printDpi() const;
  // "33×48mm", else "413×579px", else "".
  QString sizeLabel() const;
  // "name (sizeLabel)", or the name alone.
  QString comboLabel() const;
  bool operator==(const IdPhotoSpec&) const = default;
};

struct IdPhotoCategory {
  QString id;
  QString label;
  static IdPhotoCategory fromJson(const QJsonObject& map);
  bool operator==(const IdPhotoCategory&) const = default;
};

struct IdPhotoCategoryLabel {
  const char* id;
  const char* label;
};
// The built-in categories, in the order inferred categories take.
extern const IdPhotoCategoryLabel kIdPhotoCategoryLabels[5];

// A millimetre length: "35" when whole, else one decimal ("25.5").
QString formatIdPhotoMm(double mm);

class IdPhotoSpecsConfig {
 public:
  IdPhotoSpecsConfig() = default;
  IdPhotoSpecsConfig(QList<IdPhotoCategory> categories, QList<IdPhotoSpec> specs)
      : categories_(std::move(categories)), specs_(std::move(specs)) {}

  // A text (decoded as JSON; an empty one gives the empty configuration),
  // a list of photo sizes, or an object with "specs" (or "photoSpecs")
  // and "categories". Only selectable photo sizes are kept. Throws
  // StateError for undecodable JSON or a required key of the wrong type.
  static IdPhotoSpecsConfig parseConfigPayload(const QJsonValue& payload);

  const QList<IdPhotoCategory>& categories() const { return categories_; }
  const QList<IdPhotoSpec>& specs() const { return specs_; }
  QList<IdPhotoSpec> selectableSpecs() const;
  // Categories used by at least one selectable photo size, in order.
  QList<IdPhotoCategory> selectableCategories() const;
  // The first selectable photo size's id, or "".
  QString defaultSpecId() const;
  // Any photo size with that id (selectable or not); none for "".
  std::optional<IdPhotoSpec> specById(const QString& id) const;
  QList<IdPhotoSpec> specsInCategory(const QString& categoryId) const;
  // A non-blank query searches name, size and category label (case
  // folded) and ignores the category; else the category, else all.
  QList<IdPhotoSpec> filterSelectableSpecs(const std::optional<QString>& categoryId, const QString& query) const;
  // The configuration's label, else the built-in one, else the id.
  QString categoryLabel(const QString& categoryId) const;
  bool operator==(const IdPhotoSpecsConfig&) const = default;

 private:
  QList<IdPhotoCategory> categories_;
  QList<IdPhotoSpec> specs_;
};

}  // namespace zv

Q_DECLARE_METATYPE(zv::IdPhotoSpecsConfig)
