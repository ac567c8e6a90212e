/*
 * Converts expression controls to and from JSON and reads or changes one control by its key. One
 * table pairs each key with its struct field, and the functions that go through it need no code of
 * their own per control. Reading is strict about types but lenient about missing keys. The crop
 * factor is special: it is normalised when read from JSON and clamped when set by key.
 */
#include "data/optimal_group_photo/ogp_expression_edit.h"

#include "data/optimal_group_photo/ogp_defaults.h"
#include "utils/data_errors.h"

#include <QLocale>

#include <array>
#include <optional>

namespace zv::ogp {

namespace {

// Ties a JSON key to a member pointer, so `controls.*(k.field)` reads or writes the field the key
// names.
struct ControlKey {
  const char* key;
  float OgpExpressionControls::* field;
};

// The thirteen expression values, then crop_factor, in wire order.
constexpr std::array<ControlKey, 14> kControls{{
    {"rotate_pitch", &OgpExpressionControls::rotatePitch},
    {"rotate_yaw", &OgpExpressionControls::rotateYaw},
    {"rotate_roll", &OgpExpressionControls::rotateRoll},
    {"blink", &OgpExpressionControls::blink},
    {"eyebrow", &OgpExpressionControls::eyebrow},
    {"wink_left", &OgpExpressionControls::winkLeft},
    {"wink_right", &OgpExpressionControls::winkRight},
    {"pupil_x", &OgpExpressionControls::pupilX},
    {"pupil_y", &OgpExpressionControls::pupilY},
    {"aaa", &OgpExpressionControls::aaa},
    {"eee", &OgpExpressionControls::eee},
    {"woo", &OgpExpressionControls::woo},
    {"smile", &OgpExpressionControls::smile},
    {"crop_factor", &OgpExpressionControls::cropFactor},
}};

// A missing key gives none, but a key that is present with another type throws, JSON null
// included.
std::optional<double> numberAt(const QJsonObject& map, const char* key) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (v.isUndefined()) return std::nullopt;
  if (!v.isDouble()) throw StateError(QStringLiteral("表情参数 %1 不是数字").arg(QLatin1String(key)));
  return v.toDouble();
}

}  // namespace

OgpExpressionControls defaultOgpExpressionControls() {
  OgpExpressionControls c;
  c.cropFactor = float(kOgpCropScaleDefault);
  return c;
}

QJsonObject ogpExpressionControlsToJson(const OgpExpressionControls& controls) {
  QJsonObject out;
  for (const ControlKey& k : kControls) out.insert(QLatin1String(k.key), double(controls.*(k.field)));
  return out;
}

OgpExpressionControls ogpExpressionControlsFromJson(const QJsonObject& map) {
  OgpExpressionControls c = defaultOgpExpressionControls();
  // An empty object gives the defaults as they are; in any other object a missing expression key
  // is set to 0.
  if (map.isEmpty()) return c;
  // Stops one short of the end, so crop_factor must stay the last entry of kControls; it is
  // normalised below.
  for (size_t i = 0; i + 1 < kControls.size(); ++i) {
    c.*(kControls[i].field) = float(numberAt(map, kControls[i].key).value_or(0.0));
  }
  // Tests for the key and not for a value of 0, so a stored wink_right of 0 is not replaced by
  // `wink`.
  if (!map.contains(QStringLiteral("wink_right"))) c.winkRight = float(numberAt(map, "wink").value_or(0.0));
  c.cropFactor = float(ogpNormalizeCropScale(numberAt(map, "crop_factor")));
  return c;
}

OgpExpressionControls writeExpressionControlValue(const OgpExpressionControls& controls, const QString& key,
                                                  double value) {
  OgpExpressionControls c = controls;
  for (const ControlKey& k : kControls) {
    if (key != QLatin1String(k.key)) continue;
    c.*(k.field) = float(k.field == &OgpExpressionControls::cropFactor ? ogpClampCropScale(value) : value);
  }
  return c;
}

double readExpressionControlValue(const OgpExpressionControls& controls, const QString& key) {
  for (const ControlKey& k : kControls) {
    if (key == QLatin1String(k.key)) return double(controls.*(k.field));
  }
  // An unknown key cannot be told from a control that is at 0.
  return 0.0;
}

QString ogpExpressionControlsToJsonText(const OgpExpressionControls& controls) {
  QString out = QStringLiteral("{");
  for (const ControlKey& k : kControls) {
    if (out.size() > 1) out += QLatin1Char(',');
    QString number = QString::number(double(controls.*(k.field)), 'g', QLocale::FloatingPointShortest);
    // Whole numbers such as "5" become "5.0"; a text with an exponent, such as "1e-05", is already
    // a real in JSON.
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e'))) number += QStringLiteral(".0");
    out += QStringLiteral("\"%1\":%2").arg(QLatin1String(k.key), number);
  }
  return out + QLatin1Char('}');
}

}  // namespace zv::ogp
