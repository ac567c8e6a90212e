#include "optimal_group_photo/ogp_face_composite/harmonize_face_colors.hpp"

#include "common/inference/model_registry.hpp"
#include "optimal_group_photo/ogp_face_composite/parsing_harmonize.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

namespace {

bool is_face_space(const Rgb8Image& img) {
  return img.width == fast_fusion::kFrameSide && img.height == fast_fusion::kFrameSide && img.consistent();
}

// Both faces' zone maps, or none when the model is missing or either parse
// fails.
std::optional<std::pair<ZoneMap, ZoneMap>> parse_both(const Rgb8Image& source, const Rgb8Image& reference) {
  const SlotPtr slot = model_registry::plain_session_slot(face_parsing_helper::kModelId);
  if (!slot) return std::nullopt;
  auto s = face_parsing_helper::parse_face(*slot, source);
  if (!s) return std::nullopt;
  auto r = face_parsing_helper::parse_face(*slot, reference);
  if (!r) return std::nullopt;
  return std::pair{std::move(s).value(), std::move(r).value()};
}

}  // namespace

Result<Rgb8Image> harmonize_face_colors(const Rgb8Image& source, const Rgb8Image& reference,
                                        std::span<const float> mask) {
  if (!is_face_space(source) || !is_face_space(reference))
    return make_error("人脸色彩和谐：人脸图需为 512×512", "internal");
  auto plane = Plane512::from_values(std::vector<float>(mask.begin(), mask.end()));
  if (!plane) return make_error("人脸色彩和谐：遮罩需为 512×512", "internal");
  if (auto maps = parse_both(source, reference)) {
    if (auto zoned = harmonize_by_zones(source, reference, maps->first, maps->second, *plane))
      return std::move(*zoned);
  }
  return harmonize_low_frequency(source, reference, *plane);
}

}  // namespace zv::optimal_group_photo::ogp_face_composite
