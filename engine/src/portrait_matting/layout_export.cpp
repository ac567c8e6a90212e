/*
 * Renders one ID photo and repeats it across a sheet that is written as a JPEG. The export
 * function checks positions, photo size, memory and picture limits before it starts matting, so a
 * request that cannot be met fails before the costly work. The rendered photo is then scaled,
 * turned if asked, and passed to the sheet composer, which takes the tile's footprint from the
 * image it receives, not from the layout. Pixel buffers are released as soon as the next stage has
 * its own copy.
 */
#include "portrait_matting/layout_export.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "portrait_matting/memory.hpp"
#include "portrait_matting/service.hpp"
#include "portrait_matting/size_limits.hpp"

namespace zv::portrait_matting {

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kSheetSlack = 8u << 20;

// Saturates instead of wrapping, so a matting peak already at the maximum stays there when the
// sheet and the slack are added. The comparison subtracts first because a + b could itself wrap.
uint64_t add_sat(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Photo pixels at the matting rate, the sheet's RGB bytes and 8 MiB.
uint64_t layout_peak(uint32_t w, uint32_t h, uint32_t sw, uint32_t sh) {
  return add_sat(add_sat(matting_peak_bytes(w, h), uint64_t(sw) * sh * 3), kSheetSlack);
}

Status check_layout_memory(uint32_t w, uint32_t h, uint32_t sw, uint32_t sh) {
  const uint64_t peak = layout_peak(w, h, sw, sh);
  const uint64_t budget = matting_memory_budget();
  if (peak <= budget) return ok_status();
  // Read just for the warning and the error text; the decision above rests on the budget alone.
  const uint64_t available = matting_available_memory();
  const std::string sizes = std::to_string(w) + "x" + std::to_string(h) + " paper=" + std::to_string(sw) + "x" +
                            std::to_string(sh);
  ZV_LOG_WARN(kMemoryLogTarget, "证件照拼版跳过: image=" + sizes + " 预估峰值 " + std::to_string(peak >> 20) +
                                    "MB > 安全预算 " + std::to_string(budget >> 20) + "MB (可用 " +
                                    std::to_string(available >> 20) + "MB)");
  return insufficient_memory_error(sizes, peak, budget, available);
}

// One memset can paint whole pixels because the grey has the same value in all three channels.
// Nothing is clipped here, so the caller must pass a rectangle that lies inside the sheet.
void fill_line(Rgb8Image& sheet, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  for (uint32_t y = y0; y < y0 + h; ++y)
    std::memset(sheet.data.data() + (size_t(y) * sheet.width + x0) * 3, kCutLineGrey, size_t(w) * 3);
}

}  // namespace

// Clockwise, as the layout dialog previews a turned tile: a sheet that
// prints its photos the other way round than shown cannot be trusted.
Rgb8Image quarter_turn(const Rgb8Image& tile) {
  const uint32_t tw = tile.width, th = tile.height;
  Rgb8Image out{th, tw, std::vector<uint8_t>(size_t(tw) * th * 3)};
  // Output row y is source column y read from the bottom up. A tile 3 wide and 2 high becomes 2
  // wide and 3 high, and its top-left pixel comes from old (0, 1), the bottom-left one.
  for (uint32_t y = 0; y < tw; ++y)
    for (uint32_t x = 0; x < th; ++x)
      std::memcpy(&out.data[(size_t(y) * th + x) * 3], &tile.data[(size_t(th - 1 - x) * tw + y) * 3], 3);
  return out;
}

Rgb8Image compose_sheet(const Rgb8Image& tile, const SheetLayout& layout) {
  const uint32_t W = std::max(layout.sheet_width, 1u), H = std::max(layout.sheet_height, 1u);
  Rgb8Image sheet{W, H, std::vector<uint8_t>(size_t(W) * H * 3, 255)};
  for (size_t i = 0; i < layout.xs.size(); ++i) {
    // A negative position moves the whole tile to 0; it does not cut off the tile's left or top
    // part.
    const uint32_t x0 = uint32_t(std::max(layout.xs[i], 0)), y0 = uint32_t(std::max(layout.ys[i], 0));
    // Without this skip the unsigned W - x0 and H - y0 below would wrap. With W = 1000, a
    // 300-pixel tile at x = 800 passes and copies 200 pixels per row.
    if (x0 >= W || y0 >= H) continue;
    const uint32_t w = std::min(tile.width, W - x0), h = std::min(tile.height, H - y0);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&sheet.data[(size_t(y0 + y) * W + x0) * 3], &tile.data[size_t(y) * tile.width * 3], size_t(w) * 3);
  }
  if (!layout.cut_lines) return sheet;
  // The sets merge edges that tiles share: 100-pixel tiles at x = 0 and 100 give lines at 0, 100
  // and 200, and the last is skipped on a sheet 200 wide. The values are 64-bit so that position
  // plus size cannot overflow.
  std::set<int64_t> xs, ys;
  for (size_t i = 0; i < layout.xs.size(); ++i) {
    xs.insert(layout.xs[i]);
    xs.insert(int64_t(layout.xs[i]) + tile.width);
    ys.insert(layout.ys[i]);
    ys.insert(int64_t(layout.ys[i]) + tile.height);
  }
  for (int64_t x : xs)
    if (x >= 0 && x < W) fill_line(sheet, uint32_t(x), 0, 1, H);
  for (int64_t y : ys)
    if (y >= 0 && y < H) fill_line(sheet, 0, uint32_t(y), W, 1);
  return sheet;
}

Result<std::string> portrait_matting_layout_export(const std::string& image_path, const std::string& output_path,
                                                   uint32_t jpeg_quality, std::optional<float> edge_adjust,
                                                   const MattingRender& options, const SheetLayout& layout,
                                                   uint32_t dpi) {
  // compose_sheet indexes ys with the indices of xs and does not compare their lengths, so they
  // must match here.
  if (layout.xs.empty() || layout.xs.size() != layout.ys.size()) return make_error("拼版单元坐标无效");
  const uint32_t W = std::max(layout.sheet_width, 1u), H = std::max(layout.sheet_height, 1u);
  auto size = image_utils::image_dimensions(image_path);
  if (!size.ok()) return size.error();
  const auto [w, h] = *size;
  if (w == 0 || h == 0) {
    return make_error("无效拼版尺寸: image=" + std::to_string(w) + "x" + std::to_string(h) + " paper=" +
                      std::to_string(W) + "x" + std::to_string(H));
  }
  if (Status s = check_layout_memory(w, h, W, H); !s.ok()) return s.error();
  const uint32_t tw = std::max(layout.tile_width, 1u), th = std::max(layout.tile_height, 1u);
  if (Status s = check_picture_size(W, H); !s.ok()) return s.error();
  if (Status s = check_picture_size(tw, th); !s.ok()) return s.error();

  auto photo = run_portrait_matting(image_path, edge_adjust, options);
  if (!photo.ok()) return photo.error();
  Rgb8Image tile = std::move(*photo);
  // The tile size describes the upright photo, so scaling has to come before the turn: a 295 x 413
  // tile that is rotated covers 413 x 295 on the sheet.
  if (tile.width != tw || tile.height != th) tile = image_utils::resize(tile, tw, th, image_utils::ResizeFilter::Lanczos3);
  if (layout.rotated) tile = quarter_turn(tile);
  Rgb8Image sheet = compose_sheet(tile, layout);
  // The sheet holds its own copies of the pixels, so the tile is freed before the encoder needs
  // memory.
  tile = Rgb8Image{};
  auto jpeg = image_utils::encode_jpeg_with_dpi(sheet, float(std::min(jpeg_quality, 100u)), jfif_density(dpi));
  if (!jpeg.ok()) return jpeg.error();
  sheet = Rgb8Image{};
  if (Status s = image_utils::replace_file_contents(output_path, *jpeg); !s.ok()) {
    return save_image_error(output_path, s.message());
  }
  system::trim_working_set();
  ZV_LOG_INFO(kLayoutLogTarget, "证件照拼版完成: " + image_path + " -> " + output_path);
  return std::string(kLayoutCompletedText);
}

}  // namespace zv::portrait_matting
