// The bridge entries of portrait matting and the ID-photo layout: each
// unpacks its runs of optional background, gradient and subject values in
// wire order and calls the work.
#include <optional>
#include <string>

#include "api/operation_registry.hpp"
#include "portrait_matting/layout_export.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/preview.hpp"
#include "portrait_matting/service.hpp"

namespace zv::portrait_matting {
namespace {

using OptU8 = std::optional<uint8_t>;
using OptF = std::optional<float>;

// Gathers the ten values by position. Neighbouring parameters share a type, so two swapped
// arguments would still compile and only show as a wrong colour or gradient. The optionals go
// through unopened: an absent channel stays distinct from a channel of 0, and choosing defaults is
// left to the code that receives them.
MattingBackground background(OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy, OptF radius,
                             OptF angle) {
  return MattingBackground{r, g, b, r2, g2, b2, cx, cy, radius, angle};
}

// Works on pixels the caller already holds, so there is no path and no edge setting. Subject shift
// and scale come after the gradient on this wire, the reverse of the order render() takes, and
// there is no crop.
Result<std::vector<uint8_t>> composite_preview_from_rgba(bridge::ArgBytes rgba, uint32_t width, uint32_t height,
                                                         OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2,
                                                         OptF cx, OptF cy, OptF radius, OptF angle, OptF dx, OptF dy,
                                                         OptF scale) {
  return portrait_matting_composite_preview_from_rgba(rgba, width, height,
                                                      background(r, g, b, r2, g2, b2, cx, cy, radius, angle),
                                                      subject_transform(dx, dy, scale));
}

// The only entry here where the edge setting comes last, after the gradient. It takes no subject
// shift or crop, so it passes a bare background and not a MattingRender.
Result<std::vector<uint8_t>> preview(std::string image_path, uint32_t jpeg_quality, std::optional<uint32_t> max_dim,
                                     OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy,
                                     OptF radius, OptF angle, OptF edge_adjust) {
  return portrait_matting_preview(image_path, jpeg_quality, max_dim,
                                  background(r, g, b, r2, g2, b2, cx, cy, radius, angle), edge_adjust);
}

// Options 1-17 in the order of operations 95, 97 and 98.
MattingRender render(OptF dx, OptF dy, OptF scale, OptF crop_x, OptF crop_y, OptF crop_w, OptF crop_h, OptU8 r,
                     OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy, OptF radius, OptF angle) {
  // Positional again: the seven floats are shift, scale and crop in that order, followed by the
  // nested background. Every entry that takes a crop builds its options here, so a change to the
  // field order of MattingRender has to be matched in this one place.
  return MattingRender{dx, dy, scale, crop_x, crop_y, crop_w, crop_h,
                       background(r, g, b, r2, g2, b2, cx, cy, radius, angle)};
}

// Operation 94 carries the colours and gradient before the subject and crop,
// and the printed size last.
Result<std::string> image(std::string image_path, std::string output_path, uint32_t quality, OptU8 r, OptU8 g,
                          OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy, OptF radius, OptF angle,
                          OptF edge_adjust, OptF dx, OptF dy, OptF scale, OptF crop_x, OptF crop_y, OptF crop_w,
                          OptF crop_h, OptF print_width_mm, OptF print_height_mm) {
  // Puts the wire order right for the shared helper: the colours arrive first but are handed to
  // render() after the shift and crop. Passing the parameters straight through in their own order
  // would not do, since the two lists differ.
  return portrait_matting_image(image_path, output_path, quality, edge_adjust,
                                render(dx, dy, scale, crop_x, crop_y, crop_w, crop_h, r, g, b, r2, g2, b2, cx, cy,
                                       radius, angle),
                                PrintSize{print_width_mm, print_height_mm});
}

// The parameter order is the wire order, so inserting or moving one changes what callers must
// send. The sheet values follow the render options, and dpi comes after the cut-line switch.
Result<std::string> layout_export(std::string image_path, std::string output_path, uint32_t quality,
                                  OptF edge_adjust, OptF dx, OptF dy, OptF scale, OptF crop_x, OptF crop_y,
                                  OptF crop_w, OptF crop_h, OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2,
                                  OptF cx, OptF cy, OptF radius, OptF angle, uint32_t sheet_width,
                                  uint32_t sheet_height, uint32_t tile_width, uint32_t tile_height, bool rotated,
                                  std::vector<int32_t> xs, std::vector<int32_t> ys, bool cut_lines, uint32_t dpi) {
  // The position lists are moved, not copied, so xs and ys must not be read after this line. The
  // layout is a local that outlives the call below, and dpi travels beside it as its own argument.
  const SheetLayout layout{sheet_width, sheet_height, tile_width, tile_height, rotated,
                           std::move(xs),  std::move(ys),  cut_lines};
  return portrait_matting_layout_export(
      image_path, output_path, quality, edge_adjust,
      render(dx, dy, scale, crop_x, crop_y, crop_w, crop_h, r, g, b, r2, g2, b2, cx, cy, radius, angle), layout, dpi);
}

// Takes the same render options as the layout export but has no output path: the result is
// returned as bytes. The output size and dpi are three neighbouring uint32_t values, so their
// order matters and the compiler would not notice a swap.
Result<std::vector<uint8_t>> render_bytes(std::string image_path, uint32_t quality, OptF edge_adjust, OptF dx,
                                          OptF dy, OptF scale, OptF crop_x, OptF crop_y, OptF crop_w, OptF crop_h,
                                          OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx, OptF cy,
                                          OptF radius, OptF angle, uint32_t out_width, uint32_t out_height,
                                          uint32_t dpi) {
  return portrait_matting_render_bytes(
      image_path, quality, edge_adjust,
      render(dx, dy, scale, crop_x, crop_y, crop_w, crop_h, r, g, b, r2, g2, b2, cx, cy, radius, angle), out_width,
      out_height, dpi);
}

// The counterpart of render_bytes for pixels already in memory: rgba with its width and height
// replaces the path, and no edge setting is taken. The first width and height describe the input,
// out_width and out_height the result.
Result<std::vector<uint8_t>> tile_jpeg(bridge::ArgBytes rgba, uint32_t width, uint32_t height, uint32_t quality,
                                       OptF dx, OptF dy, OptF scale, OptF crop_x, OptF crop_y, OptF crop_w,
                                       OptF crop_h, OptU8 r, OptU8 g, OptU8 b, OptU8 r2, OptU8 g2, OptU8 b2, OptF cx,
                                       OptF cy, OptF radius, OptF angle, uint32_t out_width, uint32_t out_height,
                                       uint32_t dpi) {
  return portrait_matting_render_id_photo_tile_jpeg_from_rgba(
      rgba, width, height, quality,
      render(dx, dy, scale, crop_x, crop_y, crop_w, crop_h, r, g, b, r2, g2, b2, cx, cy, radius, angle), out_width,
      out_height, dpi);
}

}  // namespace
}  // namespace zv::portrait_matting

// The bindings stand at global scope, so each function is named in full; the entries in the
// unnamed namespace can still be reached that way, but only from within this source file. The
// first argument is the operation's name and the second the function that does its work, and the
// two often differ, as with tile_jpeg.
ZV_OPERATION_WORK(portrait_matting_composite_preview_from_rgba, zv::portrait_matting::composite_preview_from_rgba);
ZV_OPERATION_WORK(portrait_matting_preview, zv::portrait_matting::preview);
// Bound directly to the module's function, with no wrapper, since it has no optional runs to
// gather.
ZV_OPERATION_WORK(warmup_portrait_matting, zv::portrait_matting::warmup_portrait_matting);
ZV_OPERATION_WORK(portrait_matting_image, zv::portrait_matting::image);
ZV_OPERATION_WORK(portrait_matting_layout_export, zv::portrait_matting::layout_export);
ZV_OPERATION_WORK(portrait_matting_render_bytes, zv::portrait_matting::render_bytes);
ZV_OPERATION_WORK(portrait_matting_render_id_photo_tile_jpeg_from_rgba, zv::portrait_matting::tile_jpeg);
