/*
 * Maps each preset to its stored key; a value outside the enum gives an empty string.
 */
#include "service/ai_image/ai_image_model_preset.h"

namespace zv {

QString presetName(AiImageModelPreset preset) {
  switch (preset) {
    case AiImageModelPreset::image2:
      return QStringLiteral("image2");
    case AiImageModelPreset::nanoBanana:
      return QStringLiteral("nanoBanana");
  }
  return {};
}

}  // namespace zv
