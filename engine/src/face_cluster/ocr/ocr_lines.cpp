/*
 * Gets a photo ready for text recognition and turns what was read into an ordered list of texts.
 * limit_ocr_image_size shrinks a large photo first, detection_scale then derives the detector's
 * input size from the limited and the padded dimensions, and filter_text_boxes sorts and thins the
 * lines once recognition is done. lines_json writes such a list as JSON text. Nothing is
 * remembered between calls.
 */
#include "face_cluster/ocr/ocr_lines.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "face_cluster/ocr/ocr_log.hpp"

namespace zv::ocr {
namespace {

constexpr uint32_t kLimit = 2800;
constexpr float kReducedSide = 2048.0f;
constexpr uint32_t kDetectionCap = 1024;
constexpr float kSingleCharFloor = 0.35f;

// Converting a NaN or out-of-range float to uint32_t is undefined behaviour, so these are cut off
// first. The negated test also sends NaN to 0.
uint32_t saturating_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// Rounds down, never to the nearest: 856 becomes 832, while 31 becomes 0 and is then raised to 32.
uint32_t step32(uint32_t v) {
  if (v % 32 != 0) v = v / 32 * 32;
  return std::max<uint32_t>(v, 32);
}

// The total order of floats: -NaN < -inf < ... < +inf < +NaN.
int64_t total_key(float v) {
  // Read as integers, negative floats run backwards, so they are mirrored below zero: -0.0 gets
  // -1, just under +0.0 with 0. A plain float comparison would break the sort's strict weak
  // ordering as soon as one score is NaN.
  const auto bits = int64_t(std::bit_cast<int32_t>(v));
  return bits < 0 ? int64_t(INT32_MIN) - bits - 1 : bits;
}

bool is_space(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Code points of a UTF-8 text with the byte offset of each; malformed bytes
// count as one character each.
std::vector<std::pair<size_t, char32_t>> code_points(const std::string& s) {
  std::vector<std::pair<size_t, char32_t>> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length, and the mask on the next line keeps its payload.
    // For 张 (E5 BC A0), E5 >> 4 is 14, so n is 3, the mask is 0x0F and the result U+5F20.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.emplace_back(i, cp);
    i += n;
  }
  return out;
}

// The text without white space at either end, and its character count.
std::pair<std::string, size_t> trimmed(const std::string& s) {
  const auto cps = code_points(s);
  size_t first = 0, last = cps.size();
  while (first < last && is_space(cps[first].second)) ++first;
  while (last > first && is_space(cps[last - 1].second)) --last;
  if (first == last) return {{}, 0};
  const size_t end = last < cps.size() ? cps[last].first : s.size();
  return {s.substr(cps[first].first, end - cps[first].first), last - first};
}

std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
  return buf;
}

}  // namespace

Rgb8Image limit_ocr_image_size(Rgb8Image image) {
  const uint32_t longest = std::max(image.width, image.height);
  if (longest <= kLimit) return image;
  // One factor serves both sides: 2801x2000 becomes 2048x1462. For 1x5000 the width rounds to 0,
  // hence the floor of 1.
  const float s = kReducedSide / float(longest);
  const auto w = std::max<uint32_t>(1, uint32_t(std::lround(float(image.width) * s)));
  const auto h = std::max<uint32_t>(1, uint32_t(std::lround(float(image.height) * s)));
  return image_utils::resize(image, w, h, image_utils::ResizeFilter::Triangle);
}

db_net::DetScale detection_scale(uint32_t w, uint32_t h, uint32_t pw, uint32_t ph) {
  // The cap applies to the size before padding. For 2048x1536 padded to 2148x1636 the target is
  // 1124 and the ratio about 0.523, giving 1124x856 and, after step32, 1120x832.
  const float target = float(std::min(std::max(w, h), kDetectionCap) + 100);
  const float ratio = target / float(std::max(pw, ph));
  db_net::DetScale s;
  s.src_width = pw;
  s.src_height = ph;
  s.dst_width = step32(saturating_u32(float(pw) * ratio));
  s.dst_height = step32(saturating_u32(float(ph) * ratio));
  // Taken from the stepped sizes, since rounding makes the two axes scale slightly differently.
  s.ratio_width = float(s.dst_width) / float(pw);
  s.ratio_height = float(s.dst_height) / float(ph);
  return s;
}

std::vector<std::string> filter_text_boxes(std::vector<OcrTextLine> lines, const std::string& path) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const OcrTextLine& a, const OcrTextLine& b) { return total_key(a.text_score) > total_key(b.text_score); });
  const bool debug = log::enabled(log::Level::Debug, kLogTarget);
  std::vector<std::string> kept;
  std::string dropped;
  for (const auto& line : lines) {
    const auto [text, chars] = trimmed(line.text);
    if (debug) {
      log::debug(kLogTarget, "[OCR] raw '" + text + "' text_score=" + fixed(line.text_score, 3) +
                              " box_score=" + fixed(line.box_score, 3));
    }
    if (!dropped.empty()) dropped += ", ";
    // Each line is added before the filter decides. The list is only logged when nothing was kept,
    // so by then every entry really was dropped.
    dropped += "'" + text + "'(" + fixed(line.text_score, 2) + ")";
    // The floor applies to single characters alone, so two characters at 0.01 stay. A NaN score
    // compares false and stays too.
    if (chars == 0 || (chars == 1 && line.text_score < kSingleCharFloor)) continue;
    kept.push_back(line.text);
  }
  if (lines.empty()) {
    log::info(kLogTarget, "[OCR] 未检出任何文本框");
    log::debug(kLogTarget, "[OCR] 未检出任何文本框: " + path);
  } else if (kept.empty()) {
    // The read texts are the customer's: only at debug level.
    log::info(kLogTarget, "[OCR] 有框但过滤后为空（多为单字低分） 共 " + std::to_string(lines.size()) + " 框");
    log::debug(kLogTarget, "[OCR] 有框但过滤后为空（多为单字低分） raw=" + dropped);
  }
  return kept;
}

Result<std::string> lines_json(const std::vector<std::string>& lines) {
  try {
    // dump() throws on invalid UTF-8 by default; the catch below turns that into an error result.
    return nlohmann::json(lines).dump();
  } catch (const nlohmann::json::exception& e) {
    return make_error(e.what());
  }
}

}  // namespace zv::ocr
