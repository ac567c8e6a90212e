#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

#include "service/native/portrait_matting_operations.h"

namespace zv {

// How a gradient preset is drawn on screen; the engine gets only its two
// colours and angle or centre and radius.
struct PmDisplayGradient {
  enum class Kind { linear, radial };
  Kind kind = Kind::linear;
  QList<QColor> stops;  // spread evenly
  bool topToBottom = false;  // linear: else left to right
  QPointF center;  // radial: -1..+1 box coordinates, y down
  double radius = 0;  // radial: fraction of the shorter side
};

struct PortraitMattingBackgroundPreset {
  QString label;
  bool isTransparent = false;
  std::optional<QColor> color;
  std::optional<PmDisplayGradient> gradient;
  std::optional<QColor> color2;
  std::optional<double> gradientCenterX;
  std::optional<double> gradientCenterY;
  std::optional<double> gradientRadius;
  std::optional<double> gradientLinearAngle;
};

inline constexpr int kPortraitMattingPresetCount = 32;

// The built-in list; the stored index means a place in it.
const QList<PortraitMattingBackgroundPreset>& portraitMattingBackgroundPresets();
// The preset of a stored index, clamped to the list.
const PortraitMattingBackgroundPreset& portraitMattingPresetAt(int index);
// The engine's background options of a preset, the same for the on-screen
// composite and the exported file; all absent for the transparent one.
MattingBackgroundArgs portraitMattingBackgroundArgs(const PortraitMattingBackgroundPreset& preset);
// A colour or gradient is drawn: the export is a JPEG, not a PNG.
bool portraitMattingPresetHasColor(const PortraitMattingBackgroundPreset& preset);

}  // namespace zv
