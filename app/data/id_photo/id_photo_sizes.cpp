#include "data/id_photo/id_photo_sizes.h"

#include "utils/data_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv {

const IdPhotoCategoryLabel kIdPhotoCategoryLabels[5] = {
    {"standard", "常用标准"}, {"document", "证件办理"}, {"exam", "考试报名"}, {"visa", "签证护照"}, {"other", "其他"}};

namespace {

bool idsAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

[[noreturn]] void idsTypeError(const QString& key) {
  throw StateError(QStringLiteral("证件照规格字段类型错误: ") + key);
}

QString idsRequiredText(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  if (!v.isString()) idsTypeError(key);
  return v.toString();
}

// Text form of a value that is neither a number nor absent, as a loose
// backend sends it ("413", true, ...).
QString idsLooseText(const QJsonValue& v) {
  if (v.isString()) return v.toString().trimmed();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

std::optional<int> idsReadInt(const QJsonValue& v) {
  if (idsAbsent(v)) return std::nullopt;
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<int>::max()) return std::nullopt;
    return int(std::llround(d));  // halves away from zero
  }
  bool ok = false;
  const qlonglong n = idsLooseText(v).toLongLong(&ok);
  if (!ok || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return std::nullopt;
  return int(n);
}

std::optional<double> idsReadReal(const QJsonValue& v) {
  if (idsAbsent(v)) return std::nullopt;
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = idsLooseText(v).toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

QList<IdPhotoSpec> idsParseSpecList(const QJsonArray& list) {
  QList<IdPhotoSpec> out;
  for (const QJsonValue& v : list) {
    if (!v.isObject()) continue;
    IdPhotoSpec spec = IdPhotoSpec::fromJson(v.toObject());
    if (spec.selectable()) out << std::move(spec);
  }
  return out;
}

QList<IdPhotoCategory> idsInferCategories(const QList<IdPhotoSpec>& specs) {
  QStringList ids;
  for (const IdPhotoCategoryLabel& known : kIdPhotoCategoryLabels) {
    const QString id = QString::fromUtf8(known.id);
    for (const IdPhotoSpec& s : specs) {
      if (s.category == id) {
        ids << id;
        break;
      }
    }
  }
  for (const IdPhotoSpec& s : specs) {
    if (!ids.contains(s.category)) ids << s.category;
  }
  QList<IdPhotoCategory> out;
  for (const QString& id : ids) {
    QString label = id;
    for (const IdPhotoCategoryLabel& known : kIdPhotoCategoryLabels) {
      if (id == QLatin1String(known.id)) label = QString::fromUtf8(known.label);
    }
    out << IdPhotoCategory{id, label};
  }
  return out;
}

}  // namespace

IdPhotoSpec IdPhotoSpec::fromJson(const QJsonObject& map) {
  IdPhotoSpec s;
  s.id = idsRequiredText(map, QStringLiteral("id"));
  s.name = idsRequiredText(map, QStringLiteral("name"));
  const QJsonValue category = map.value(QStringLiteral("category"));
  if (!idsAbsent(category)) {
    if (!category.isString()) idsTypeError(QStringLiteral("category"));
    s.category = category.toString();
  }
  s.widthPx = idsReadInt(map.value(QStringLiteral("widthPx")));
  s.heightPx = idsReadInt(map.value(QStringLiteral("heightPx")));
  s.widthMm = idsReadReal(map.value(QStringLiteral("widthMm")));
  s.heightMm = idsReadReal(map.value(QStringLiteral("heightMm")));
  const QJsonValue custom = map.value(QStringLiteral("custom"));
  if (!idsAbsent(custom)) {
    if (!custom.isBool()) idsTypeError(QStringLiteral("custom"));
    s.custom = custom.toBool();
  }
  return s;
}

bool IdPhotoSpec::selectable() const {
  const auto fits = [](const std::optional<int>& px) { return px && *px > 0 && *px <= kIdPhotoMaxSidePx; };
  return fits(widthPx) && fits(heightPx) && !custom;
}

std::optional<IdPhotoDpi> IdPhotoSpec::printDpi() const {
  const auto positive = [](const auto& v) { return v && std::isfinite(double(*v)) && *v > 0; };
  if (!positive(widthPx) || !positive(heightPx) || !positive(widthMm) || !positive(heightMm)) return std::nullopt;
  const auto dpi = [](int px, double mm) { return int(std::llround(std::min(px * 25.4 / mm, 65535.0))); };
  return IdPhotoDpi{std::max(dpi(*widthPx, *widthMm), 1), std::max(dpi(*heightPx, *heightMm), 1)};
}

QString formatIdPhotoMm(double mm) {
  if (mm == std::floor(mm) && std::abs(mm) < 1e15) return QString::number(qint64(mm));
  return QString::number(mm, 'f', 1);
}

QString IdPhotoSpec::sizeLabel() const {
  if (widthMm && heightMm) {
    return formatIdPhotoMm(*widthMm) + QStringLiteral("×") + formatIdPhotoMm(*heightMm) + QStringLiteral("mm");
  }
  if (widthPx && heightPx && *widthPx > 0 && *heightPx > 0) {
    return QString::number(*widthPx) + QStringLiteral("×") + QString::number(*heightPx) + QStringLiteral("px");
  }
  return {};
}

QString IdPhotoSpec::comboLabel() const {
  const QString size = sizeLabel();
  return size.isEmpty() ? name : name + QStringLiteral(" (") + size + QStringLiteral(")");
}

IdPhotoCategory IdPhotoCategory::fromJson(const QJsonObject& map) {
  return {idsRequiredText(map, QStringLiteral("id")), idsRequiredText(map, QStringLiteral("label"))};
}

IdPhotoSpecsConfig IdPhotoSpecsConfig::parseConfigPayload(const QJsonValue& payload) {
  QJsonValue value = payload;
  if (payload.isString()) {
    const QString text = payload.toString().trimmed();
    if (text.isEmpty()) return {};
    QJsonParseError error{};
    // Wrapped, so that a bare scalar decodes too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
      throw StateError(QStringLiteral("证件照规格数据不是有效的 JSON: ") + error.errorString());
    }
    value = doc.array().first();
  }
  if (value.isArray()) {
    QList<IdPhotoSpec> specs = idsParseSpecList(value.toArray());
    QList<IdPhotoCategory> categories = idsInferCategories(specs);
    return {std::move(categories), std::move(specs)};
  }
  if (!value.isObject()) return {};
  const QJsonObject map = value.toObject();
  QJsonValue list = map.value(QStringLiteral("specs"));
  if (idsAbsent(list)) list = map.value(QStringLiteral("photoSpecs"));
  QList<IdPhotoSpec> specs = list.isArray() ? idsParseSpecList(list.toArray()) : QList<IdPhotoSpec>{};
  QList<IdPhotoCategory> categories;
  const QJsonValue given = map.value(QStringLiteral("categories"));
  if (given.isArray() && !given.toArray().isEmpty()) {
    for (const QJsonValue& c : given.toArray()) {
      if (c.isObject()) categories << IdPhotoCategory::fromJson(c.toObject());
    }
  } else {
    categories = idsInferCategories(specs);
  }
  return {std::move(categories), std::move(specs)};
}

QList<IdPhotoSpec> IdPhotoSpecsConfig::selectableSpecs() const {
  QList<IdPhotoSpec> out;
  for (const IdPhotoSpec& s : specs_) {
    if (s.selectable()) out << s;
  }
  return out;
}

QList<IdPhotoCategory> IdPhotoSpecsConfig::selectableCategories() const {
  const QList<IdPhotoSpec> usable = selectableSpecs();
  QList<IdPhotoCategory> out;
  for (const IdPhotoCategory& c : categories_) {
    if (std::any_of(usable.begin(), usable.end(), [&](const IdPhotoSpec& s) { return s.category == c.id; })) out << c;
  }
  return out;
}

QString IdPhotoSpecsConfig::defaultSpecId() const {
  for (const IdPhotoSpec& s : specs_) {
    if (s.selectable()) return s.id;
  }
  return {};
}

std::optional<IdPhotoSpec> IdPhotoSpecsConfig::specById(const QString& id) const {
  if (id.isEmpty()) return std::nullopt;
  for (const IdPhotoSpec& s : specs_) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

QList<IdPhotoSpec> IdPhotoSpecsConfig::specsInCategory(const QString& categoryId) const {
  QList<IdPhotoSpec> out;
  for (const IdPhotoSpec& s : specs_) {
    if (s.selectable() && s.category == categoryId) out << s;
  }
  return out;
}

QList<IdPhotoSpec> IdPhotoSpecsConfig::filterSelectableSpecs(const std::optional<QString>& categoryId,
                                                             const QString& query) const {
  const QString q = query.trimmed().toLower();
  if (!q.isEmpty()) {
    QList<IdPhotoSpec> out;
    for (const IdPhotoSpec& s : specs_) {
      if (!s.selectable()) continue;
      const QString text = (s.name + QLatin1Char(' ') + s.comboLabel() + QLatin1Char(' ') + categoryLabel(s.category)).toLower();
      if (text.contains(q)) out << s;
    }
    return out;
  }
  if (categoryId && !categoryId->isEmpty()) return specsInCategory(*categoryId);
  return selectableSpecs();
}

QString IdPhotoSpecsConfig::categoryLabel(const QString& categoryId) const {
  for (const IdPhotoCategory& c : categories_) {
    if (c.id == categoryId) return c.label;
  }
  for (const IdPhotoCategoryLabel& known : kIdPhotoCategoryLabels) {
    if (categoryId == QLatin1String(known.id)) return QString::fromUtf8(known.label);
  }
  return categoryId;
}

}  // namespace zv
