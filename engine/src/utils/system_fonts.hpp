#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::system_fonts {

enum class FontStyle { Normal, Italic, Oblique };

// One installed face as the font database records it.
struct FaceRecord {
  std::vector<std::string> families;  // first is the primary name
  uint16_t weight = 400;              // CSS scale
  uint8_t stretch = 5;                // 1 ultra-condensed .. 5 normal .. 9 ultra-expanded
  FontStyle style = FontStyle::Normal;
  std::string file;
  uint32_t index = 0;  // face within a collection file
};

// The process-wide database, filled once from the system's font folders
// (through fontconfig on this platform) at first use.
const std::vector<FaceRecord>& font_database();

// Primary family names of every face, byte-ordered and without duplicates.
std::vector<std::string> list_system_font_families();

// The whole font file of the face that best matches the family (trimmed,
// case-sensitive) at the normalised weight, normal stretch and style; none
// for an empty name, no match or an unreadable file.
std::optional<std::vector<uint8_t>> load_system_font_bytes(std::string_view family, uint32_t weight);

// Testable pieces of the query.
uint16_t normalise_weight(uint32_t weight);
std::string_view trim_unicode_space(std::string_view text);
// Index of the CSS Fonts 3 match among `faces` for one family; none when no
// face lists the family.
std::optional<size_t> match_face(const std::vector<FaceRecord>& faces, std::string_view family, uint16_t weight);

}  // namespace zv::system_fonts
