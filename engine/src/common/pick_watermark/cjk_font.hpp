#pragma once

// The Chinese system font that text watermarks are drawn with, and its
// FreeType rasteriser.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zv::pick_watermark {

// Searched in this order; a name must match a family exactly.
inline constexpr std::array<std::string_view, 6> kCjkFontFamilies = {
    "Microsoft YaHei UI", "Microsoft YaHei",  "PingFang SC",
    "Hiragino Sans GB",   "Noto Sans CJK SC", "Source Han Sans SC"};

struct FontData {
  std::vector<uint8_t> bytes;  // the whole file
  uint32_t face_index = 0;     // the matched face within a collection
  std::string_view family;
};

// The first installed family of kCjkFontFamilies at normal weight, width and
// style; none (logged) when no family's file can be read.
std::optional<FontData> find_cjk_system_font();

// One glyph as the rasteriser gives it: ymin is the box's lower edge measured
// upwards from the baseline, coverage rows run from the top.
struct GlyphBitmap {
  int32_t xmin = 0;
  int32_t ymin = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float advance = 0.0f;
  std::vector<uint8_t> coverage;
};

// A parsed face. FreeType faces are not safe to share between threads, so
// every use of it is serialised.
class ParsedFont {
 public:
  // Error: the parser's message.
  static Result<std::unique_ptr<ParsedFont>> parse(std::vector<uint8_t> bytes, uint32_t face_index);
  ~ParsedFont();
  ParsedFont(const ParsedFont&) = delete;
  ParsedFont& operator=(const ParsedFont&) = delete;

  // Glyph 0 (the font's missing-glyph box) for a character it lacks.
  uint32_t glyph_index(uint32_t code_point) const;
  std::optional<GlyphBitmap> rasterise(uint32_t glyph, float pixel_size) const;

 private:
  ParsedFont() = default;
  std::vector<uint8_t> bytes_;  // FreeType reads the face from this memory
  struct Handles;
  std::unique_ptr<Handles> handles_;
  mutable std::mutex mutex_;
};

// The CJK font, searched and parsed once per process. Errors:
// "未找到系统中文字体" or "字体解析失败: " with the parser's message.
const Result<std::shared_ptr<const ParsedFont>>& shared_cjk_font();

}  // namespace zv::pick_watermark
