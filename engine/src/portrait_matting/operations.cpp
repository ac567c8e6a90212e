// The bridge entries of portrait matting and the ID-photo layout: each
// unpacks its runs of optional background, gradient and subject values in
// wire order and calls the work.
#include <optional>
#include <string>

#include "api/operation_registry.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/preview.hpp"

namespace zv::portrait_matting {
namespace {

using OptU8 = std::optional<uint8_t>;
using OptF = std::optional<float>;

MattingBackground background(OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy, OptF radius,
                             OptF angle) {
  return MattingBackground{r, g, b, r2, g2, b2, cx, cy, radius, angle};
}

Result<std::vector<uint8_t>> composite_preview_from_rgba(bridge::ArgBytes rgba, uint32_t width, uint32_t height,
                                                         OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2,
                                                         OptF cx, OptF cy, OptF radius, OptF angle, OptF dx, OptF dy,
                                                         OptF scale) {
  return portrait_matting_composite_preview_from_rgba(rgba, width, height,
                                                      background(r, g, b, r2, g2, b2, cx, cy, radius, angle),
                                                      subject_transform(dx, dy, scale));
}

Result<std::vector<uint8_t>> preview(std::string image_path, uint32_t jpeg_quality, std::optional<uint32_t> max_dim,
                                     OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy,
                                     OptF radius, OptF angle, OptF edge_adjust) {
  return portrait_matting_preview(image_path, jpeg_quality, max_dim,
                                  background(r, g, b, r2, g2, b2, cx, cy, radius, angle), edge_adjust);
}

}  // namespace
}  // namespace zv::portrait_matting

ZV_OPERATION_WORK(portrait_matting_composite_preview_from_rgba, zv::portrait_matting::composite_preview_from_rgba);
ZV_OPERATION_WORK(portrait_matting_preview, zv::portrait_matting::preview);
ZV_OPERATION_WORK(warmup_portrait_matting, zv::portrait_matting::warmup_portrait_matting);
