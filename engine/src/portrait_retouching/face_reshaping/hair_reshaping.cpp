#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"

namespace zv::hair_reshaping {

std::optional<face_slimming::FaceDisplacementField> hair_reshaping_field(std::uint32_t, std::uint32_t,
                                                                         std::span<const bridge::F32Pair>,
                                                                         const bridge::FaceParsingData*,
                                                                         const bridge::FaceParsingData*, float, float,
                                                                         float, float) {
  return std::nullopt;
}

std::optional<std::vector<float>> feature_protect_weight(const bridge::FaceParsingData&, std::uint32_t,
                                                         std::uint32_t, std::int32_t, std::int32_t, std::uint32_t,
                                                         std::uint32_t) {
  return std::nullopt;
}

}  // namespace zv::hair_reshaping
