// The image models the AI region edit can call.
#pragma once

#include <QString>

#include <array>

namespace zv {

// Declaration order is the order every list and map walks.
enum class AiImageModelPreset { image2, nanoBanana };

inline constexpr std::array<AiImageModelPreset, 2> kAiImageModelPresets = {AiImageModelPreset::image2,
                                                                           AiImageModelPreset::nanoBanana};

// The preset's key in every stored and remote map ("image2", "nanoBanana").
QString presetName(AiImageModelPreset preset);

}  // namespace zv
