/*
 * Finds an installed Chinese font, opens it with FreeType and turns single glyphs into 8-bit
 * coverage bitmaps. shared_cjk_font joins the steps: the search reads the font file whole, parse
 * takes over those bytes and opens the matched face, and callers then use glyph_index and
 * rasterise on the one shared result. Both lock the same mutex, because setting a size and loading
 * a glyph change the face itself.
 */
#include "common/pick_watermark/cjk_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

#include "common/log/log.hpp"
#include "common/pick_watermark/watermark_log.hpp"
#include "utils/system_fonts.hpp"

namespace zv::pick_watermark {

struct ParsedFont::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face belongs to the library, so it goes first; either may still be null when parse fails
  // half-way.
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

std::string freetype_message(FT_Error error) {
  // FreeType can be built without its message table and then returns null here.
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType 错误 " + std::to_string(error);
}

std::optional<std::vector<uint8_t>> read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<FontData> find_cjk_system_font() {
  const auto& faces = system_fonts::font_database();
  for (std::string_view family : kCjkFontFamilies) {
    const auto index = system_fonts::match_face(faces, family, 400);
    if (!index) continue;
    auto bytes = read_whole(faces[*index].file);
    if (!bytes) continue;
    return FontData{std::move(*bytes), faces[*index].index, family};
  }
  ZV_LOG_WARN(kLogTarget, "[pick_watermark] 未找到系统中文字体，文字水印跳过");
  return std::nullopt;
}

Result<std::unique_ptr<ParsedFont>> ParsedFont::parse(std::vector<uint8_t> bytes, uint32_t face_index) {
  std::unique_ptr<ParsedFont> font(new ParsedFont);
  // The bytes move in before the face is opened, as FreeType keeps reading from this memory; on an
  // error the unique_ptr frees whatever was created.
  font->bytes_ = std::move(bytes);
  font->handles_ = std::make_unique<Handles>();
  if (FT_Error e = FT_Init_FreeType(&font->handles_->library)) return make_error(freetype_message(e));
  if (FT_Error e = FT_New_Memory_Face(font->handles_->library, font->bytes_.data(), FT_Long(font->bytes_.size()),
                                      FT_Long(face_index), &font->handles_->face))
    return make_error(freetype_message(e));
  return font;
}

ParsedFont::~ParsedFont() = default;

uint32_t ParsedFont::glyph_index(uint32_t code_point) const {
  std::lock_guard lock(mutex_);
  return FT_Get_Char_Index(handles_->face, code_point);
}

std::optional<GlyphBitmap> ParsedFont::rasterise(uint32_t glyph, float pixel_size) const {
  std::lock_guard lock(mutex_);
  FT_Face face = handles_->face;
  if (!(pixel_size > 0.0f && pixel_size < 100000.0f)) return std::nullopt;  // keeps the 26.6 size in range
  // 26.6 fixed point counts 64ths of a pixel, rounded here: 62.1 gives 3974. At 72 dpi a point is
  // a pixel.
  const auto size = FT_F26Dot6(pixel_size * 64.0f + 0.5f);
  if (size <= 0 || FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return std::nullopt;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return std::nullopt;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  GlyphBitmap out;
  out.advance = float(slot->advance.x) / 64.0f;
  out.xmin = slot->bitmap_left;
  out.ymin = slot->bitmap_top - int32_t(bitmap.rows);
  // A glyph without pixels, such as a space, still returns its advance, with an empty box.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return out;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.coverage.resize(size_t(out.width) * out.height);
  for (uint32_t r = 0; r < out.height; ++r) {
    // Rows lie pitch bytes apart, which may be more than the width; the copy is packed.
    const uint8_t* row = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
    std::copy(row, row + out.width, out.coverage.begin() + ptrdiff_t(r) * out.width);
  }
  return out;
}

const Result<std::shared_ptr<const ParsedFont>>& shared_cjk_font() {
  // A static local is initialised once, even with several threads calling. A failure is kept as
  // well, so a font installed later is not seen by this process.
  static const Result<std::shared_ptr<const ParsedFont>> font = []() -> Result<std::shared_ptr<const ParsedFont>> {
    auto data = find_cjk_system_font();
    if (!data) return make_error("未找到系统中文字体");
    auto parsed = ParsedFont::parse(std::move(data->bytes), data->face_index);
    if (!parsed) return make_error("字体解析失败: " + parsed.message());
    return std::shared_ptr<const ParsedFont>(std::move(*parsed));
  }();
  return font;
}

}  // namespace zv::pick_watermark
