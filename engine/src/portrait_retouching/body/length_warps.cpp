/*
 * Turns body keypoints into a row map, which tells each output pixel the input row to read, and
 * resamples the image through it. The functions that build the maps check pose, value and size,
 * and give none where the image must stay as it is. A map may point outside the image;
 * row_source_span and resample_band apply the same clamp, so the span covers what the resampling
 * reads. Code that holds part of an image asks for the span first and then passes a band covering
 * it.
 */
#include "portrait_retouching/body/length_warps.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/parallel/parallel_rows.hpp"

namespace zv::body_length {
namespace {

// Bounds applied low first, so crossed bounds give the upper one.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// The row pixel (x, y) reads, clamped to the image.
float clamped_source(const RowSource& source, uint32_t x, uint32_t y, float ymax) {
  return clampf(source(x, y), 0.0f, ymax);
}

bool holds(const BodyPose* pose, std::size_t entries) { return pose && pose->scores.size() >= entries; }

// The mean y of the visible ones of two keypoints, or none.
std::optional<float> mean_visible_row(const BodyPose& pose, std::size_t a, std::size_t b) {
  const auto first = pose.keypoint(a), second = pose.keypoint(b);
  if (first && second) return (first->second + second->second) * 0.5f;
  if (first) return first->second;
  if (second) return second->second;
  return std::nullopt;
}

std::optional<float> hip_row(const BodyPose& pose) { return mean_visible_row(pose, 11, 12); }

// Rows above the head keep their place: 0 there, 1 from the head down.
struct HeadFade {
  float start = 0, end = 0;
  float weight(float y) const {
    if (start < end) return smoothstep(clampf((y - start) / (end - start), 0.0f, 1.0f));
    return y < end ? 0.0f : 1.0f;
  }
};

// Places the head's top from the nose, or from the torso length without one. Nose at 220 and
// shoulders at 300 give span 80 and a head top of 220 − 88 = 132; the fade ends 14 rows above it
// at 118 and starts 33.6 rows higher, at 84.4.
HeadFade head_fade(const BodyPose& pose, float shoulder_y, float torso, float ymax) {
  float span, head_top;
  if (const auto nose = pose.keypoint(0)) {
    span = std::max(shoulder_y - nose->second, 6.0f);
    head_top = clampf(nose->second - 1.1f * span, 0.0f, ymax);
  } else {
    span = std::max(0.32f * torso, 8.0f);
    head_top = clampf(shoulder_y - 1.08f * span, 0.0f, ymax);
  }
  HeadFade f;
  f.end = clampf(head_top - 14.0f, 0.0f, ymax);
  const float len = clampf(0.42f * span, 20.0f, 48.0f);
  f.start = clampf(f.end - len, 0.0f, ymax);
  // Reached when the head is at the photo's top and the clamps left a ramp of 2 rows or less. It
  // then runs from row 0, with span 80 down to 14.4.
  if (f.end <= f.start + 2.0f) {
    f.start = 0.0f;
    f.end = clampf(0.18f * span, 6.0f, 22.0f);
  }
  return f;
}

// Full weight over the torso's columns, fading out over `feather` beside it.
struct ColumnWindow {
  float left = 0, right = 0, feather = 1;
  float weight(float x) const {
    const float d = x < left ? left - x : (x > right ? x - right : 0.0f);
    if (d <= 0.0f) return 1.0f;
    // With window 136 … 264 and feather 26, column 123 is 13 away and gets 0.5; from 26 away on
    // the weight is 0.
    return 1.0f - smoothstep(clampf(d, 0.0f, feather) / feather);
  }
};

}  // namespace

std::optional<RowSource> torso_band_source(uint32_t W, uint32_t H, const BodyPose* pose, float value) {
  const float a = clampf(value, -1.0f, 1.0f);
  // The negated comparison also turns a NaN value into none. 13 scores are needed to reach hip 12.
  if (!(std::fabs(a) > 1e-6f) || W < 2 || H < 14 || !holds(pose, 13)) return std::nullopt;
  const auto s5 = pose->keypoint(5), s6 = pose->keypoint(6), h11 = pose->keypoint(11), h12 = pose->keypoint(12);
  if (!s5 || !s6 || !h11 || !h12) return std::nullopt;
  const float shoulder_y = (s5->second + s6->second) * 0.5f, hip_y = (h11->second + h12->second) * 0.5f;
  const float torso = hip_y - shoulder_y;
  if (hip_y <= shoulder_y + 14.0f) return std::nullopt;
  const float top = clampf(shoulder_y + 0.33f * torso, 4.0f, float(H) - 10.0f);
  const float bottom = clampf(shoulder_y + 0.91f * torso, top + 8.0f, float(H) - 2.0f);
  const float band = bottom - top;
  // A torso past the bottom edge ends here: top is held at H − 10 and bottom at H − 2, a band of
  // 8.
  if (band < 10.0f) return std::nullopt;
  const float ymax = float(H - 1);
  const HeadFade fade = head_fade(*pose, shoulder_y, torso, ymax);

  const float x_left = std::min({s5->first, s6->first, h11->first, h12->first});
  const float x_right = std::max({s5->first, s6->first, h11->first, h12->first});
  const float body_w = std::max(x_right - x_left, 8.0f);
  const float cx = (x_left + x_right) * 0.5f, half = body_w * 0.5f * 1.28f;
  const ColumnWindow window{cx - half, cx + half, std::min(std::max(0.26f * body_w, 12.0f), 0.28f * float(W))};

  // A value of −1 gives 0.89, raised to 0.9, so a band of 200 rows gains at most 22 rows and loses
  // at most 20.
  const float k = clampf(1.0f + 0.11f * a, 0.9f, 1.12f);
  const float extra = (k - 1.0f) * band;
  // Captures copies, so the map does not depend on the pose afterwards. The pieces meet without a
  // jump: at y = top − extra the band formula gives bottom − (band + extra) / k = top, the same as
  // y + extra.
  return RowSource([=](uint32_t xi, uint32_t yi) {
    const float y = float(yi);
    float s;
    if (y >= bottom)
      s = y;
    else if (y >= top - extra)
      s = bottom + (y - bottom) / k;
    else
      s = y + extra;
    const float w = window.weight(float(xi)) * fade.weight(y);
    // Blends row positions, not colours: at weight 0.5 a shift of 22 rows becomes 11. Clamping s
    // first keeps the blend inside the image.
    return w * clampf(s, 0.0f, ymax) + (1.0f - w) * y;
  });
}

std::optional<RowSource> below_waist_source(uint32_t W, uint32_t H, const BodyPose* pose, float value) {
  if (!holds(pose, 12)) return std::nullopt;
  const auto hip_y = hip_row(*pose);
  if (!hip_y) return std::nullopt;
  const float h = float(H);
  const float hip = clampf(*hip_y, 0.22f * h, 0.88f * h);
  float waist;
  if (const auto shoulder_y = mean_visible_row(*pose, 5, 6)) {
    const float a = clampf(*shoulder_y, 0.05f * h, 0.52f * h);
    waist = clampf(a + 0.62f * (hip - a), a + 8.0f, hip - 6.0f);
  } else {
    waist = std::max(hip - std::max(0.038f * h, 14.0f), 0.11f * h);
  }
  // Needed for the branch without shoulders in small images: H = 50 and hip 11 give the floor of
  // 5.5, lowered here to 5.
  waist = std::min(waist, hip - 6.0f);
  if (waist <= 0.06f * h) return std::nullopt;
  const float c = std::min(value, 1.0f);
  if (!(c > 1e-6f) || W == 0 || H < 3) return std::nullopt;
  uint32_t yw = uint32_t(std::floor(clampf(waist, 0.08f * h, 0.9f * h)));
  yw = yw == 0 ? 1 : std::min(yw, H - 2);
  const uint32_t L = H - 1 - yw;
  if (L == 0) return std::nullopt;
  const float k = 1.0f + 0.092f * c, lift = float(L) * (k - 1.0f), line = float(yw + 1);
  return RowSource([=](uint32_t, uint32_t y) {
    const float t = float(y) + lift;
    return t < line ? t : (t - line) / k + line;
  });
}

std::optional<RowSource> below_hips_source(uint32_t W, uint32_t H, const BodyPose* pose, float value) {
  const auto hip_y = holds(pose, 12) ? hip_row(*pose) : std::nullopt;
  const float c = std::min(value, 1.0f);
  if (!(c > 1e-6f) || !hip_y || W == 0 || H < 3) return std::nullopt;
  const uint32_t yh = uint32_t(std::floor(clampf(*hip_y, 0.1f * float(H), 0.92f * float(H))));
  const uint32_t start = yh == 0 ? 2 : std::min(yh, H - 2) + 1;
  if (start >= H) return std::nullopt;
  const float k = 1.0f + 0.092f * c;
  // Rows down to the hips stay put and the stretch pushes rows out at the bottom: with start 921
  // of 1000, row 999 reads 78 / 1.092 + 921 = 992.4.
  return RowSource([=](uint32_t, uint32_t y) {
    return y < start ? float(y) : float(y - start) / k + float(start);
  });
}

// Widens low and high instead of setting them, so the caller must initialise them and can gather
// several row ranges. The output rows themselves are included even where no pixel reads them.
void row_source_span(const RowSource& source, uint32_t width, uint32_t height, uint32_t first, uint32_t last,
                     uint32_t& low, uint32_t& high) {
  low = std::min(low, first), high = std::max(high, last);
  if (height == 0) return;
  const float ymax = float(height - 1);
  for (uint32_t y = first; y < last; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t y0 = uint32_t(std::floor(clamped_source(source, x, y, ymax)));
      low = std::min(low, y0), high = std::max(high, std::min(y0 + 1, height - 1) + 1);
    }
}

// `height` is the whole image's, not the band's. The band must hold both rows each pixel
// interpolates between: y0 − band_first is unsigned and would wrap for a row above the band.
WorkingRgb resample_band(const WorkingRgb& band, uint32_t band_first, uint32_t height, const RowSource& source,
                         uint32_t first, uint32_t last) {
  const uint32_t W = band.width;
  WorkingRgb out{std::vector<float>(std::size_t(last - first) * W * 3), W, last - first};
  const float ymax = float(height - 1);
  parallel_rows(last - first, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const uint32_t y = first + uint32_t(r);
      for (uint32_t x = 0; x < W; ++x) {
        const float s = clamped_source(source, x, y, ymax);
        const uint32_t y0 = uint32_t(std::floor(s));
        // On the last image row y1 equals y0, so the interpolation never reads past the end.
        const uint32_t y1 = std::min(y0 + 1, height - 1);
        const float f = s - float(y0);
        const float* a = &band.data[(std::size_t(y0 - band_first) * W + x) * 3];
        const float* c = &band.data[(std::size_t(y1 - band_first) * W + x) * 3];
        float* o = &out.data[(r * W + x) * 3];
        for (int ch = 0; ch < 3; ++ch) o[ch] = (1.0f - f) * a[ch] + f * c[ch];
      }
    }
  });
  return out;
}

namespace {

WorkingRgb resample_or_keep(const WorkingRgb& image, const std::optional<RowSource>& source) {
  if (!source) return image;
  return resample_band(image, 0, image.height, *source, 0, image.height);
}

}  // namespace

WorkingRgb stretch_torso_band(const WorkingRgb& image, const BodyPose* pose, float value) {
  return resample_or_keep(image, torso_band_source(image.width, image.height, pose, value));
}

WorkingRgb lengthen_below_waist(const WorkingRgb& image, const BodyPose* pose, float value) {
  return resample_or_keep(image, below_waist_source(image.width, image.height, pose, value));
}

WorkingRgb lengthen_below_hips(const WorkingRgb& image, const BodyPose* pose, float value) {
  return resample_or_keep(image, below_hips_source(image.width, image.height, pose, value));
}

}  // namespace zv::body_length
