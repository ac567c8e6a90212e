/*
 * Holds the table of expression sliders and the helpers that work from it. The flat list, both
 * comparisons and the slider column all derive from the grouped table, so a new entry there
 * reaches each of them. Keys must be ones that readExpressionControlValue() and
 * writeExpressionControlValue() understand.
 */
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"

#include <cmath>

namespace zv::ogp {

QList<OgpExpressionSliderGroup> ogpExpressionSliderGroups() {
  // The default falls back to 0, which lies inside every range but that of crop_factor (1.5 to
  // 2.8); that entry therefore passes its own 2.3.
  const auto def = [](const char* key, const QString& label, double min, double max, double step, const QString& help,
                      double defaultValue = 0) {
    // Filled by position, so the order here must match the fields of OgpExpressionSliderDef.
    return OgpExpressionSliderDef{QString::fromLatin1(key), label, min, max, step, help, defaultValue};
  };
  return {
      {QString(),
       {def("crop_factor", QStringLiteral("替换范围"), 1.5, 2.8, 0.1,
            QStringLiteral("数值越小贴回范围越紧；越大颈肩过渡更自然。"), 2.3)}},
      {QStringLiteral("头姿"),
       {def("rotate_pitch", QStringLiteral("抬头低头"), -30, 30, 0.5, QStringLiteral("负值低头，正值抬头")),
        def("rotate_yaw", QStringLiteral("左右转头"), -30, 30, 0.5, QStringLiteral("负值向左，正值向右")),
        def("rotate_roll", QStringLiteral("歪头"), -30, 30, 0.5, QStringLiteral("让头部向一侧倾斜"))}},
      {QStringLiteral("眉毛"), {def("eyebrow", QStringLiteral("眉毛"), -40, 20, 0.5, QStringLiteral("抬高或压低眉毛"))}},
      {QStringLiteral("眼睛"),
       {def("blink", QStringLiteral("眨眼"), -20, 20, 0.5, QStringLiteral("数值超过 5 时眼睛可能变形")),
        def("wink_left", QStringLiteral("眯左眼"), 0, 25, 0.5, QStringLiteral("只闭人物自己的左眼（画面上偏右）")),
        def("wink_right", QStringLiteral("眯右眼"), 0, 25, 0.5, QStringLiteral("只闭人物自己的右眼（画面上偏左）"))}},
      {QStringLiteral("眼神"),
       {def("pupil_x", QStringLiteral("眼神左右"), -20, 20, 0.5, QStringLiteral("眼珠看向左侧或右侧")),
        def("pupil_y", QStringLiteral("眼神上下"), -20, 20, 0.5, QStringLiteral("眼珠看上或看下"))}},
      {QStringLiteral("嘴部"),
       {def("aaa", QStringLiteral("张嘴"), -30, 120, 1.0, QStringLiteral("张大或收拢嘴巴")),
        def("eee", QStringLiteral("扁嘴"), -20, 20, 0.5, QStringLiteral("嘴角向两侧拉开")),
        def("woo", QStringLiteral("嘟嘴"), -20, 20, 0.5, QStringLiteral("嘴唇向前嘟起"))}},
      {QStringLiteral("笑容"), {def("smile", QStringLiteral("微笑"), -2, 2, 0.01, QStringLiteral("负值抿嘴，正值微笑"))}},
  };
}

QList<OgpExpressionSliderDef> kOgpExpressionEditSliders() {
  QList<OgpExpressionSliderDef> all;
  for (const OgpExpressionSliderGroup& g : ogpExpressionSliderGroups()) all += g.sliders;
  return all;
}

bool ogpExpressionControlsDirty(const OgpExpressionControls& a, const OgpExpressionControls& b) {
  for (const OgpExpressionSliderDef& d : kOgpExpressionEditSliders()) {
    const double x = readExpressionControlValue(a, d.key);
    const double y = readExpressionControlValue(b, d.key);
    // Rounding noise such as 0 against 0.0000005 counts as equal, while the finest step, 0.01, is
    // far above the tolerance.
    if (std::abs(x - y) > kOgpExpressionControlTolerance) return true;
  }
  return false;
}

bool ogpExpressionControlsNeedOnnxPreview(const OgpExpressionControls& controls) {
  const OgpExpressionControls defaults = defaultOgpExpressionControls();
  for (const OgpExpressionSliderDef& d : kOgpExpressionEditSliders()) {
    if (d.key == QLatin1String("crop_factor")) continue;
    // Compared exactly, without the tolerance used above: a smile of 0.0000005 needs the model
    // here, yet is not dirty against 0.
    if (!(readExpressionControlValue(controls, d.key) == readExpressionControlValue(defaults, d.key))) return true;
  }
  return false;
}

QString ogpExpressionSliderValueText(const OgpExpressionSliderDef& def, double value) {
  // Steps of 1.0 give no decimals, 0.5 and 0.1 give one, 0.01 gives two.
  const int decimals = def.step >= 1 ? 0 : (def.step > 0.01 ? 1 : 2);
  // -0.0 would show as "-0".
  const double shown = std::abs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
  // With one decimal the limit is 0.05: -0.04 becomes "0.0", while -0.06 stays and rounds to
  // "-0.1".
  return QString::number(shown, 'f', decimals);
}

std::optional<double> ogpTypedNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace zv::ogp
