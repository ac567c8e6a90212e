#include "utils/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "common/utf8_scalar.hpp"

namespace zv::system_fonts {

namespace {

std::mutex g_database_mutex;

uint8_t stretch_from_fc(int width) {
  static constexpr int kSteps[9] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                    FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                    FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};
  int best = 4;
  for (int i = 0; i < 9; ++i)
    if (std::abs(kSteps[i] - width) < std::abs(kSteps[best] - width)) best = i;
  return uint8_t(best + 1);
}

std::vector<FaceRecord> scan_fonts() {
  std::vector<FaceRecord> faces;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FaceRecord face;
    FcChar8* value = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &value) == FcResultMatch; ++k)
      face.families.emplace_back(reinterpret_cast<const char*>(value));
    if (FcPatternGetString(font, FC_FILE, 0, &value) != FcResultMatch) continue;
    face.file = reinterpret_cast<const char*>(value);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index > 0) face.index = uint32_t(index);
    int weight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    face.weight = uint16_t(std::clamp(FcWeightToOpenType(weight), 1, 1000));
    face.stretch = stretch_from_fc(width);
    face.style = slant == FC_SLANT_ITALIC ? FontStyle::Italic
                 : slant == FC_SLANT_OBLIQUE ? FontStyle::Oblique
                                             : FontStyle::Normal;
    faces.push_back(std::move(face));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return faces;
}

bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// CSS Fonts 3 weight order for the desired weight.
bool weight_better(uint16_t desired, uint16_t a, uint16_t b) {
  auto rank = [desired](uint16_t w) -> std::pair<int, int> {
    if (w == desired) return {0, 0};
    if (desired == 400 || desired == 500) {
      const uint16_t partner = desired == 400 ? 500 : 400;
      if (w == partner) return {1, 0};
      if (w < 400) return {2, 400 - w};
      return {3, w - 500};
    }
    if (desired < 400) return w < desired ? std::pair{1, desired - w} : std::pair{2, w - desired};
    return w > desired ? std::pair{1, w - desired} : std::pair{2, desired - w};
  };
  return rank(a) < rank(b);
}

}  // namespace

const std::vector<FaceRecord>& font_database() {
  static const std::vector<FaceRecord> faces = scan_fonts();
  return faces;
}

uint16_t normalise_weight(uint32_t weight) {
  if (weight <= 100) return 100;
  if (weight >= 900) return 900;
  return uint16_t(std::round(float(weight) / 100.0f) * 100.0f);
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    uint32_t cp = 0;
    const size_t n = utf8_at(text, begin, cp);
    if (n == 0 || !is_unicode_space(cp)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    uint32_t cp = 0;
    const size_t n = utf8_at(text, start, cp);
    if (n != end - start || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<size_t> match_face(const std::vector<FaceRecord>& faces, std::string_view family, uint16_t weight) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < faces.size(); ++i)
    if (std::find(faces[i].families.begin(), faces[i].families.end(), family) != faces[i].families.end())
      candidates.push_back(i);
  if (candidates.empty()) return std::nullopt;
  // Stretch: normal wanted, so narrower (closest first) before wider.
  auto stretch_rank = [](uint8_t s) { return s <= 5 ? 5 - s : 4 + (s - 5); };
  const int best_stretch = stretch_rank(
      faces[*std::min_element(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
        return stretch_rank(faces[a].stretch) < stretch_rank(faces[b].stretch);
      })].stretch);
  std::erase_if(candidates, [&](size_t i) { return stretch_rank(faces[i].stretch) != best_stretch; });
  // Style: normal, then oblique, then italic.
  auto style_rank = [](FontStyle s) { return s == FontStyle::Normal ? 0 : s == FontStyle::Oblique ? 1 : 2; };
  int best_style = 3;
  for (size_t i : candidates) best_style = std::min(best_style, style_rank(faces[i].style));
  std::erase_if(candidates, [&](size_t i) { return style_rank(faces[i].style) != best_style; });
  size_t best = candidates.front();
  for (size_t i : candidates)
    if (weight_better(weight, faces[i].weight, faces[best].weight)) best = i;
  return best;
}

std::vector<std::string> list_system_font_families() {
  const auto& faces = font_database();
  std::lock_guard<std::mutex> lock(g_database_mutex);
  std::set<std::string> names;
  for (const auto& face : faces)
    if (!face.families.empty()) names.insert(face.families.front());
  return {names.begin(), names.end()};
}

std::optional<std::vector<uint8_t>> load_system_font_bytes(std::string_view family, uint32_t weight) {
  const std::string_view name = trim_unicode_space(family);
  if (name.empty()) return std::nullopt;
  const auto& faces = font_database();
  std::lock_guard<std::mutex> lock(g_database_mutex);
  const auto index = match_face(faces, name, normalise_weight(weight));
  if (!index) return std::nullopt;
  std::ifstream file(faces[*index].file, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace zv::system_fonts
