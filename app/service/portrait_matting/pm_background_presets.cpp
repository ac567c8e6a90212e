/*
 * Holds the fixed list of portrait backgrounds and turns a chosen one into the engine's options.
 * Small builders fill two descriptions of each gradient side by side, one for drawing on screen
 * and one for the engine, and the list is built from them once. A stored index is clamped to pick
 * a preset, whose colours then become 8-bit channels.
 */
#include "service/portrait_matting/pm_background_presets.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

using PmPreset = PortraitMattingBackgroundPreset;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor pmArgb(quint32 argb) { return QColor::fromRgba(argb); }

PmPreset pmSolid(const char* label, quint32 argb) {
  PmPreset p;
  p.label = QString::fromUtf8(label);
  p.color = pmArgb(argb);
  return p;
}

// Left to right (90) with three display stops, or top to bottom (180) with two.
PmPreset pmLinear(const char* label, quint32 c1, quint32 c2, std::optional<quint32> c3) {
  // The engine's side gets c1 and c2 alone; c3 is used for the display stops and to choose the
  // direction.
  PmPreset p = pmSolid(label, c1);
  p.color2 = pmArgb(c2);
  PmDisplayGradient g;
  g.stops = {pmArgb(c1), pmArgb(c2)};
  if (c3) g.stops << pmArgb(*c3);
  g.topToBottom = !c3;
  p.gradient = g;
  p.gradientLinearAngle = c3 ? 90.0 : 180.0;
  return p;
}

// centerY is in display coordinates, -1 to +1, and the engine's copy is mapped to 0 to 1 and
// rounded to two decimals: 0.14 gives 1.14 / 2 = 0.57. The horizontal centre is fixed, 0 on screen
// and 0.5 for the engine.
PmPreset pmRadial(const char* label, quint32 c1, quint32 c2, double centerY, double radius) {
  PmPreset p = pmSolid(label, c1);
  p.color2 = pmArgb(c2);
  PmDisplayGradient g;
  g.kind = PmDisplayGradient::Kind::radial;
  g.stops = {pmArgb(c1), pmArgb(c2)};
  g.center = QPointF(0, centerY);
  g.radius = radius;
  p.gradient = g;
  p.gradientCenterX = 0.5;
  p.gradientCenterY = std::round((centerY + 1) / 2 * 100) / 100;
  p.gradientRadius = radius;
  return p;
}

// The position here is the stored index, so inserting or reordering entries changes what saved
// choices mean. The length must equal kPortraitMattingPresetCount, which bounds the lookup.
QList<PmPreset> buildPortraitMattingBackgroundPresets() {
  PmPreset clear;
  clear.label = QStringLiteral("透明");
  clear.isTransparent = true;
  return {clear,
          pmLinear("登记红", 0xFF7E0000, 0xFF880000, 0xFF7E0000),
          pmSolid("司法蓝", 0xFF1C8FE4),
          pmSolid("白色", 0xFFFFFFFF),
          pmSolid("正红", 0xFFD50000),
          pmSolid("经典蓝", 0xFF00A5C3),
          pmSolid("经典红", 0xFFA70000),
          pmRadial("渐变蓝", 0xFF6CB3DB, 0xFF0069B0, 0.14, 0.77),
          pmSolid("浅色蓝", 0xFF67D1FF),
          pmRadial("豆沙红", 0xFF923D4C, 0xFF7E2335, 0.3, 0.73),
          pmSolid("石榴红", 0xFFFF0000),
          pmSolid("毕业蓝", 0xFF36C7FF),
          pmRadial("深蓝", 0xFF0078C1, 0xFF005EA9, -0.12, 0.91),
          pmLinear("蓝白渐变", 0xFF009BCC, 0xFFC6E5F2, std::nullopt),
          pmSolid("高级灰", 0xFF505050),
          pmSolid("简灰", 0xFFCED0D1),
          pmSolid("奶茶", 0xFFCDAD8C),
          pmSolid("果绿", 0xFF77A18E),
          pmSolid("鹅黄色", 0xFFF0D553),
          pmRadial("粉蓝色", 0xFFC3E3EA, 0xFF91CAD9, -0.44, 0.99),
          pmLinear("粉色", 0xFFFFBCD1, 0xFFFFC8D9, 0xFFFFBCD1),
          pmLinear("橄榄绿", 0xFF918F58, 0xFF9F9D6E, 0xFF93915C),
          pmLinear("蜜瓜橙", 0xFFD18B5A, 0xFFD79961, 0xFFD18A5A),
          pmLinear("浅灰色", 0xFF909090, 0xFFA4A4A4, 0xFF909090),
          pmLinear("浅紫色", 0xFFCEB4E8, 0xFFD7C1ED, 0xFFCEB4E9),
          pmLinear("深灰色", 0xFF69656B, 0xFF767176, 0xFF69656A),
          pmSolid("水蓝色", 0xFFB8E9F5),
          pmLinear("松绿色", 0xFF005140, 0xFF006653, 0xFF005140),
          pmLinear("桃粉色", 0xFFFDD4DE, 0xFFFFE0E5, 0xFFFED4DE),
          pmRadial("午夜黑", 0xFF2D2D2F, 0xFF000000, 0.66, 1.0),
          pmRadial("香槟色", 0xFFB29A91, 0xFF9F8175, -0.58, 0.99),
          pmLinear("紫罗兰", 0xFF6873CA, 0xFF7681D4, 0xFF6773CA)};
}

// Rounds to the nearest step and clamps before narrowing, as a value of 256 would otherwise wrap
// to 0.
quint8 pmChannel(double fraction) { return quint8(std::clamp(std::lround(fraction * 255.0), 0L, 255L)); }

}  // namespace

// Built on the first call and kept until the process ends, so references to its entries stay
// valid.
const QList<PortraitMattingBackgroundPreset>& portraitMattingBackgroundPresets() {
  static const QList<PortraitMattingBackgroundPreset> presets = buildPortraitMattingBackgroundPresets();
  return presets;
}

const PortraitMattingBackgroundPreset& portraitMattingPresetAt(int index) {
  return portraitMattingBackgroundPresets()[std::clamp(index, 0, kPortraitMattingPresetCount - 1)];
}

bool portraitMattingPresetHasColor(const PortraitMattingBackgroundPreset& preset) {
  return !preset.isTransparent && preset.color.has_value();
}

MattingBackgroundArgs portraitMattingBackgroundArgs(const PortraitMattingBackgroundPreset& preset) {
  MattingBackgroundArgs a;
  if (!portraitMattingPresetHasColor(preset)) return a;
  a.r = pmChannel(preset.color->redF());
  a.g = pmChannel(preset.color->greenF());
  a.b = pmChannel(preset.color->blueF());
  // A solid preset has neither, so its second colour stays absent.
  if (preset.gradient && preset.color2) {
    a.r2 = pmChannel(preset.color2->redF());
    a.g2 = pmChannel(preset.color2->greenF());
    a.b2 = pmChannel(preset.color2->blueF());
  }
  a.linearAngle = preset.gradientLinearAngle;
  // Angle and centre exclude each other: a linear preset sends its angle, a radial one its centre
  // and radius. A solid one reaches this branch too, but copies empty values.
  if (!preset.gradientLinearAngle) {
    a.centerX = preset.gradientCenterX;
    a.centerY = preset.gradientCenterY;
    a.radius = preset.gradientRadius;
  }
  return a;
}

}  // namespace zv
