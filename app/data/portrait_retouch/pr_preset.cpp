#include "data/portrait_retouch/pr_preset.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

#include "utils/data_errors.h"
#include "utils/number_text.h"

namespace zv {

namespace {

// Face and brow link flags read false when NULL; the later eye, hair and
// lens flags read true.
bool nullFlagReadsTrue(const QString& column) {
  return column.startsWith(QLatin1String("eye_")) || column == QLatin1String("hair_volume_linked") ||
         column == QLatin1String("lens_constrain_crop");
}

bool isInteger(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong || t == QMetaType::UInt;
}

bool isNumber(const QVariant& v) { return isInteger(v) || v.typeId() == QMetaType::Double; }

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

[[noreturn]] void wrongKind(const QString& column, const char* expected) {
  throw StateError(QStringLiteral("pr_presets.%1: expected %2").arg(column, QLatin1String(expected)));
}

QVariant required(const QVariantMap& row, const QString& column) {
  const QVariant v = row.value(column);
  if (!v.isValid() || v.isNull()) throw StateError(QStringLiteral("pr_presets.%1 is missing").arg(column));
  return v;
}

}  // namespace

QString PrPreset::columnOf(const PrFieldInfo& field) {
  if (field.role == PrFieldRole::Crop) return {};
  const QString name = QString::fromLatin1(field.name);
  if (name == QLatin1String("colorGradingBlend")) return QStringLiteral("cg_blending");
  if (name == QLatin1String("colorGradingBalance")) return QStringLiteral("cg_balance");
  QString out;
  for (QChar c : name) {
    if (c.isUpper()) {
      out += QLatin1Char('_');
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<double> PrPreset::parsePoints(const QVariant& text) {
  if (!text.isValid() || text.isNull() || text.toString().isEmpty()) return *prIdentityCurve();
  std::vector<double> out;
  for (QStringView piece : QStringView(text.toString()).split(QLatin1Char(','))) {
    const QStringView t = piece.trimmed();
    const QStringView unsigned_ = (t.startsWith(u'-') || t.startsWith(u'+')) ? t.mid(1) : t;
    const auto v = parseDecimalDouble(t);
    if (!v || unsigned_ == QLatin1String("NaN") || unsigned_ == QLatin1String("Infinity")) return *prIdentityCurve();
    out.push_back(*v);
  }
  return out;
}

QString PrPreset::pointsToString(const std::vector<double>& points) {
  QStringList parts;
  for (double v : points) parts << formatShortestDouble(v);
  return parts.join(QLatin1Char(','));
}

PrPreset PrPreset::fromMap(const QVariantMap& row) {
  PrPreset preset;
  const QVariant id = required(row, QStringLiteral("id"));
  if (!isInteger(id)) wrongKind(QStringLiteral("id"), "an integer");
  const QVariant name = required(row, QStringLiteral("name"));
  if (!isText(name)) wrongKind(QStringLiteral("name"), "text");

  PrAdjustEdit edit;
  for (const PrFieldInfo& f : prAdjustFields()) {
    const QString column = columnOf(f);
    if (column.isEmpty()) continue;  // crop: stays at its defaults
    const QVariant v = row.value(column);
    const bool absent = !v.isValid() || v.isNull();
    switch (f.kind) {
      case PrFieldKind::Double:
        if (absent) break;  // the state's default
        if (!isNumber(v)) wrongKind(column, "a number");
        edit.setDouble(PrDouble(f.slot), v.toDouble());
        break;
      case PrFieldKind::Int:
        if (absent) break;
        if (!isNumber(v)) wrongKind(column, "a number");
        edit.setInt(PrInt(f.slot), isInteger(v) ? v.toLongLong() : qint64(std::trunc(v.toDouble())));
        break;
      case PrFieldKind::Bool:
        if (!absent && !isInteger(v)) wrongKind(column, "an integer flag");
        if (nullFlagReadsTrue(column)) {
          edit.setBool(PrBool(f.slot), absent || v.toLongLong() != 0);
        } else {
          edit.setBool(PrBool(f.slot), !absent && v.toLongLong() == 1);
        }
        break;
      case PrFieldKind::List:
        if (!absent && !isText(v)) wrongKind(column, "text");
        edit.setList(PrList(f.slot), parsePoints(v));
        break;
    }
  }
  const QVariant createdAt = required(row, QStringLiteral("created_at"));
  if (!isInteger(createdAt)) wrongKind(QStringLiteral("created_at"), "an integer");

  preset.id = id.toLongLong();
  preset.name = name.toString();
  preset.state = PrAdjustState::defaults().copyWith(edit).syncSkinBodyParamsWithFace();
  return preset;
}

QVariantMap PrPreset::stateToMap(const QString& name, const PrAdjustState& state) {
  QVariantMap row;
  row.insert(QStringLiteral("name"), name);
  for (const PrFieldInfo& f : prAdjustFields()) {
    const QString column = columnOf(f);
    if (column.isEmpty()) continue;
    switch (f.kind) {
      case PrFieldKind::Double: row.insert(column, state.doubleAt(PrDouble(f.slot))); break;
      case PrFieldKind::Int: row.insert(column, state.intAt(PrInt(f.slot))); break;
      case PrFieldKind::Bool: row.insert(column, qint64(state.boolAt(PrBool(f.slot)) ? 1 : 0)); break;
      case PrFieldKind::List: row.insert(column, pointsToString(*state.listAt(PrList(f.slot)))); break;
    }
  }
  row.insert(QStringLiteral("created_at"), QDateTime::currentMSecsSinceEpoch());
  return row;
}

}  // namespace zv
