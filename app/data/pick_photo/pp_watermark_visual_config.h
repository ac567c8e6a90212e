#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include "data/pick_photo/pp_pick_settings.h"

namespace zv {

// The look of one watermark as the drawing code receives it: the eight
// watermark columns of a project's settings or of a pick preset.
struct PpWatermarkVisualConfig {
  int enabled = 0;
  int type = 0;    // 1 image, otherwise text
  int layout = 0;  // 1 tiled, otherwise nine-grid
  int gridIndex = 4;
  int opacity = 30;  // percent
  std::optional<QString> text;
  qint64 textColor = 0xFFFFFFFFLL;  // ARGB
  std::optional<QString> imageFile;  // a file name inside the image folder

  static PpWatermarkVisualConfig fromRules(const PpPickRules& rules) {
    return {rules.wmEnabled, rules.wmType,      rules.wmLayout,      rules.wmGridIndex,
            rules.wmOpacity, rules.wmText,      rules.wmTextColor,   rules.wmImageFile};
  }
  static PpWatermarkVisualConfig fromProject(const PpProjectSettings& settings) { return fromRules(settings); }
  static PpWatermarkVisualConfig fromPreset(const PpPickPreset& preset) { return fromRules(preset); }
  bool operator==(const PpWatermarkVisualConfig&) const = default;
};

}  // namespace zv
