#pragma once

// One photo printed as a sheet of identical ID photos: matted and rendered
// once, scaled to the tile size, turned a quarter when asked, copied to
// every position the caller gives on a white sheet, cut lines drawn across
// the sheet along every tile edge, and written as a JPEG with its print
// resolution. The caller owns the layout; nothing here computes a grid.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_matting/render.hpp"

namespace zv::portrait_matting {

inline constexpr const char* kLayoutLogTarget = "zorvik_ai_native::portrait_matting::layout_export";
inline constexpr const char* kLayoutCompletedText = "Id photo layout export completed";
inline constexpr uint8_t kCutLineGrey = 200;

struct SheetLayout {
  uint32_t sheet_width = 0, sheet_height = 0;  // 0 taken as 1
  uint32_t tile_width = 0, tile_height = 0;    // before the turn; 0 taken as 1
  bool rotated = false;
  std::vector<int32_t> xs, ys;
  bool cut_lines = false;
};

// The tile turned a quarter clockwise: new (x, y) = old (y, h - 1 - x).
Rgb8Image quarter_turn(const Rgb8Image& tile);
// The sheet with the tile at every position and, when asked, the lines.
Rgb8Image compose_sheet(const Rgb8Image& tile, const SheetLayout& layout);

// Operation 95. Errors: "拼版单元坐标无效", "无效拼版尺寸: image=<w>x<h>
// paper=<W>x<H>", the PORTRAIT_MATTING_INSUFFICIENT_MEMORY text with the
// sheet size, the size limit, the run's and the encoder's, "无法保存图像 …".
Result<std::string> portrait_matting_layout_export(const std::string& image_path, const std::string& output_path,
                                                   uint32_t jpeg_quality, std::optional<float> edge_adjust,
                                                   const MattingRender& options, const SheetLayout& layout,
                                                   uint32_t dpi);

}  // namespace zv::portrait_matting
