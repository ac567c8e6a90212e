/*
 * Turns an aligned face crop into what the networks and caches take: a planar float tensor, a
 * 64-bit content key, and opening ratios from mapped landmarks. Both hash functions feed one
 * streaming hasher, which lets the key cover a small size header and then the pixels. The tensor
 * also serves as the reference when a generated face is tested for being a mere enlargement of its
 * input. Landmarks must be mapped into the crop frame first; the ratio functions then pick fixed
 * point indices and throw on short sets.
 */
#include "live_portrait/chain/lp_input.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/image/resample.hpp"

namespace zv::live_portrait {

namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  // SipHash's standard starting words; with both keys zero the usual key XOR would change nothing,
  // so it is left out.
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  // One round per word is the "1" of SipHash-1-3. The word goes into v3 before the round and into
  // v0 after it; changing that order changes every key.
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Streams bytes through SipHash-1-3 so the crop's header and pixels need no
// joined copy.
class SipHasher {
 public:
  void write(const std::uint8_t* p, std::size_t n) {
    total_ += n;
    // Whole words are read straight from the input only while no bytes are pending. Otherwise they
    // pass through buf_, so words are cut at the same stream offsets however the calls split the
    // data.
    if (fill_ == 0) {
      for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t m;
        std::memcpy(&m, p, 8);
        // Words count as little-endian, as in load_le, so both byte orders give the same key.
        if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
        s_.absorb(m);
      }
    }
    while (n > 0) {
      const std::size_t take = std::min<std::size_t>(8 - fill_, n);
      std::memcpy(buf_ + fill_, p, take);
      fill_ += take;
      p += take;
      n -= take;
      if (fill_ == 8) {
        s_.absorb(load_le(buf_, 8));
        fill_ = 0;
      }
    }
  }
  std::uint64_t finish() {
    // The last word holds the total length modulo 256 in its top byte and the 0 to 7 pending bytes
    // below. A 16-byte header with 6 pixel bytes gives 22 in the top byte and the 6 bytes
    // underneath. finish changes the state, so call it once per hasher.
    std::uint64_t last = (std::uint64_t(total_ & 0xff) << 56) | load_le(buf_, fill_);
    s_.absorb(last);
    s_.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s_.round();
    return s_.v0 ^ s_.v1 ^ s_.v2 ^ s_.v3;
  }

 private:
  static std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
  }
  SipState s_;
  std::uint8_t buf_[8] = {};
  std::size_t fill_ = 0;
  std::uint64_t total_ = 0;
};

void put_le(std::uint8_t* out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = std::uint8_t(v >> (8 * i));
}

float opening_ratio(std::span<const Point2f> p, int i, int j, int k, int l) {
  if (p.size() < 106) throw std::invalid_argument("opening ratio needs 106 points");
  const auto dist = [&](int a, int b) { return std::hypot(p[a].x - p[b].x, p[a].y - p[b].y); };
  // The epsilon keeps the ratio finite when k and l coincide.
  return dist(i, j) / (dist(k, l) + 1e-6f);
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  SipHasher h;
  h.write(bytes.data(), bytes.size());
  return h.finish();
}

FloatTensor prepare_lp_input(const Rgb8Image& crop) {
  constexpr std::size_t plane = std::size_t(kLpInputSide) * kLpInputSide;
  FloatTensor t{{1, 3, kLpInputSide, kLpInputSide}, std::vector<float>(3 * plane, 0.0f)};
  if (crop.width == 0 || crop.height == 0 || !crop.consistent()) return t;
  const bool same = crop.width == kLpInputSide && crop.height == kLpInputSide;
  const Rgb8Image resized =
      same ? Rgb8Image{} : image_utils::resize(crop, kLpInputSide, kLpInputSide, image_utils::ResizeFilter::CatmullRom);
  // A crop already at network size is read in place, without a copy or filter; resized stays alive
  // for the loop in the other case.
  const std::uint8_t* px = same ? crop.data.data() : resized.data.data();
  for (std::size_t i = 0; i < plane; ++i) {
    for (std::size_t c = 0; c < 3; ++c) t.data[c * plane + i] = float(px[i * 3 + c]) / 255.0f;
  }
  return t;
}

bool face_is_enlarged_input(const Rgb8Image& face, const FloatTensor& input) {
  constexpr std::size_t side = kLpInputSide, plane = side * side;
  if (input.data.size() != 3 * plane || face.width == 0 || face.height == 0 || !face.consistent()) return false;
  // Source position and weight of each output column (or row), edges held.
  const auto taps = [](uint32_t n) {
    std::vector<std::pair<std::size_t, float>> t(n);
    const float scale = float(side) / float(n);
    for (uint32_t i = 0; i < n; ++i) {
      // Enlarging to n = 512 gives scale 0.5: column 0 lands at -0.25 and is held at 0, column 1
      // at 0.25, column 511 at 255.25 and is held at 255.
      const float s = std::clamp((float(i) + 0.5f) * scale - 0.5f, 0.0f, float(side - 1));
      // Stopping at side - 2 keeps the right and lower neighbours inside the plane; at s = 255 the
      // weight becomes 1 and the last sample counts alone.
      const std::size_t i0 = std::min(std::size_t(s), side - 2);
      t[i] = {i0, s - float(i0)};
    }
    return t;
  };
  const auto cols = taps(face.width), rows = taps(face.height);
  for (uint32_t y = 0; y < face.height; ++y) {
    const auto [r0, fy] = rows[y];
    for (uint32_t x = 0; x < face.width; ++x) {
      const auto [c0, fx] = cols[x];
      for (std::size_t c = 0; c < 3; ++c) {
        const float* p = input.data.data() + c * plane + r0 * side + c0;
        const float top = p[0] + (p[1] - p[0]) * fx, bottom = p[side] + (p[side + 1] - p[side]) * fx;
        const float v = (top + (bottom - top) * fy) * 255.0f;
        // v is not rounded, so 1.5 leaves room for one level plus half a level of rounding.
        if (std::fabs(v - float(face.data[(std::size_t(y) * face.width + x) * 3 + c])) > 1.5f) return false;
      }
    }
  }
  return true;
}

std::uint64_t lp_image_key(const Rgb8Image& crop) {
  const std::size_t len = std::size_t(crop.width) * crop.height * 3;
  std::uint8_t head[16];
  put_le(head, crop.width, 4);
  put_le(head + 4, crop.height, 4);
  put_le(head + 8, len, 8);
  SipHasher h;
  h.write(head, sizeof head);
  // The smaller length keeps the read inside the buffer when the pixel data is shorter than the
  // size implies.
  h.write(crop.data.data(), std::min(len, crop.data.size()));
  return h.finish();
}

std::vector<Point2f> map_landmarks_106(std::span<const Point2f> points, const Mat3& m) {
  std::vector<Point2f> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    float x = m[0] * p.x + m[1] * p.y + m[2];
    float y = m[3] * p.x + m[4] * p.y + m[5];
    const float w = m[6] * p.x + m[7] * p.y + m[8];
    // A point with w near zero keeps its undivided x and y instead of blowing up, so the output
    // has as many points as the input.
    if (std::fabs(w) > 1e-8f) {
      x /= w;
      y /= w;
    }
    out.push_back({0.5f * x, 0.5f * y});
  }
  return out;
}

std::array<float, 3> eye_ratio_triple(std::span<const Point2f> a, std::span<const Point2f> b) {
  return {opening_ratio(a, 6, 18, 0, 12), opening_ratio(a, 30, 42, 24, 36), opening_ratio(b, 6, 18, 0, 12)};
}

std::array<float, 2> lip_ratio_pair(std::span<const Point2f> a, std::span<const Point2f> b) {
  return {opening_ratio(a, 90, 102, 48, 66), opening_ratio(b, 90, 102, 48, 66)};
}

}  // namespace zv::live_portrait
