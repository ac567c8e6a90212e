/*
 * Thickens or thins brows by resampling the pixels around them. Planning turns a detected face
 * into axes, class maps, a soft halo and the source rows its box samples. pixel_taps then decides
 * where a pixel samples and how strongly it blends; planning and rendering both call it, so the
 * recorded rows match the rows read. Faces are chained, each one sampling the result of the one
 * before. The whole-image path runs them in order, while the banded path first works the needed
 * row spans backwards from the last face.
 */
#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"

namespace zv::pipeline {
namespace {

using face_slimming::MaskAxis;

constexpr std::uint64_t kBrowClasses[] = {2, 3};
constexpr std::int64_t kBoxMargin = 67;

// A source position in pixel indices, where 0 is the centre of the first pixel, with a weight that
// is not normalised.
struct Tap {
  float sx = 0, sy = 0, weight = 0;
};

// At most one tap per brow. A count of 0 is possible even with a positive alpha, and the renderer
// then leaves the pixel alone.
struct PixelTaps {
  float alpha = 0;
  std::size_t count = 0;
  Tap taps[2];
};

// The point sampled for a pixel at (x, y): its distance across the brow
// axis divided by the thickness factor, clamped to the image.
Tap sample_point(float x, float y, const MaskAxis& f, float value, float strength, std::uint32_t width,
                 std::uint32_t height) {
  // Value 0.5 at strength 0.8 gives 1.208, so a pixel 10 away from the axis takes its colour from
  // 8.28 away and the brow grows outward. A negative value gives a factor below 1 and pulls in
  // colour from farther out, thinning the brow. The lower limit also keeps the divisor in v above
  // zero.
  const float scale = std::clamp(1.0f + 0.52f * value * strength, 0.58f, 1.62f);
  const float dx = x - f.cx, dy = y - f.cy;
  // u is the offset along the brow and goes back in as it is; only v, the offset across it, is
  // scaled.
  const float u = dx * f.ax + dy * f.ay;
  const float v = (dx * f.px + dy * f.py) / scale;
  const float W1 = float(width - 1), H1 = float(height - 1);
  Tap t;
  // Subtracting 0.5 turns pixel-centre coordinates back into indices: column 10 enters as 10.5
  // from pixel_taps.
  t.sx = std::clamp(f.cx + u * f.ax + v * f.px - 0.5f, 0.0f, W1);
  t.sy = std::clamp(f.cy + u * f.ay + v * f.py - 0.5f, 0.0f, H1);
  // A value or strength that is not a number must not become an index.
  if (!std::isfinite(t.sx)) t.sx = 0.0f;
  if (!std::isfinite(t.sy)) t.sy = 0.0f;
  return t;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so the blend starts and stops without a
// crease: 0.25 gives 0.156. The caller must clamp t to 0..1 first.
float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// What box pixel (r, c) of the face takes; false when it stays as it is.
bool pixel_taps(const BrowThicknessFace& f, std::uint32_t width, std::uint32_t height, std::size_t r, std::size_t c,
                PixelTaps& out) {
  const float mL = f.class2.at(r, c), mR = f.class3.at(r, c);
  // std::max returns its first argument when the comparison is false, so a NaN in mR drops out by
  // itself, while a NaN in mL needs this test.
  const float m = std::isnan(mL) ? mR : std::max(mL, mR);
  const float s = f.soft.at(r, c);
  // Written as a negated test so that NaN in both m and s also leaves the pixel as it is.
  if (!(m > 0.028f || s > 1e-10f)) return false;
  const float px = float(std::size_t(f.x0) + c) + 0.5f, py = float(std::size_t(f.y0) + r) + 0.5f;
  float wL, wR;
  if (mL + mR > 0.0001f) {
    wL = mL / (mL + mR);
    wR = mR / (mL + mR);
  } else {
    // In the halo, where neither class has weight, the nearer brow gets the larger share:
    // distances 10 and 30 give wL about 0.75 and wR 0.25. The added 0.001 keeps the divisor above
    // zero.
    const float dL = std::hypot(px - f.axes[0].cx, py - f.axes[0].cy);
    const float dR = std::hypot(px - f.axes[1].cx, py - f.axes[1].cy);
    wL = dR / (dL + dR + 0.001f);
    wR = 1.0f - wL;
  }
  // Alpha rises from 0 at 0.0006 to 1 at 0.018. A class value of 0.03 gives 0.0186 and is already
  // fully blended, so the fade lies almost entirely in the halo.
  out.alpha = smoothstep(std::clamp((std::max(0.62f * m, s) - 0.0006f) / 0.0174f, 0.0f, 1.0f));
  out.count = 0;
  const float side_m[2] = {mL, mR}, side_w[2] = {wL, wR};
  for (std::size_t k = 0; k < 2; ++k) {
    const float w = side_w[k];
    // A brow whose value is zero or NaN adds no tap, so one brow can change while the other stays
    // put.
    if (!(std::fabs(f.values[k]) > 1e-6f) || !(w > 1e-5f)) continue;
    // Inside a brow the class value usually sets the strength; in the halo that value is near zero
    // and this softened term, shared out by w, takes over.
    const float second = s * w * f.scale;
    const float strength =
        std::isnan(second) ? 0.62f * side_m[k] * f.scale : std::max(0.62f * side_m[k] * f.scale, second);
    Tap t = sample_point(px, py, f.axes[k], f.values[k], strength, width, height);
    // Strength acts twice: it set how far the point moved and now sets how much its colour counts
    // against the other brow's.
    t.weight = std::max(strength, 1e-6f) * w;
    out.taps[out.count++] = t;
  }
  return true;
}

// The two source rows a tap's bilinear cell reads.
std::pair<std::size_t, std::size_t> cell_rows(const Tap& t, std::uint32_t height) {
  // Truncation equals floor because sample_point clamps sy to 0 or more. On the last image row
  // both rows are the same, so the cell stays inside the image. Planning and sampling share this
  // function and must agree on it.
  const std::size_t y0 = std::size_t(t.sy);
  return {y0, std::min<std::size_t>(y0 + 1, height - 1)};
}

// The source sampled bilinearly at the tap; a row the band lacks reads
// its nearest row the band holds rather than past its memory.
std::array<float, 3> sample_bilinear(const WorkingRgb& source, std::uint32_t source_first, std::uint32_t height,
                                     const Tap& t) {
  const std::size_t width = source.width;
  const std::size_t x0 = std::size_t(t.sx), x1 = std::min<std::size_t>(x0 + 1, width - 1);
  const auto [y0, y1] = cell_rows(t, height);
  const float fx = t.sx - float(x0), fy = t.sy - float(y0);
  // Converts an image row to a row of the band: with source_first 40 and 20 rows held, row 45
  // becomes 5 and row 70 becomes 19. The band must hold at least one row.
  const auto row = [&](std::size_t y) {
    return std::clamp<std::size_t>(y, source_first, std::size_t(source_first) + source.height - 1) - source_first;
  };
  const std::size_t r0 = row(y0), r1 = row(y1);
  std::array<float, 3> out{};
  const float* d = source.data.data();
  for (std::size_t c = 0; c < 3; ++c) {
    const float p00 = d[(r0 * width + x0) * 3 + c], p10 = d[(r0 * width + x1) * 3 + c];
    const float p01 = d[(r1 * width + x0) * 3 + c], p11 = d[(r1 * width + x1) * 3 + c];
    out[c] = (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
  }
  return out;
}

// The face's source rows, per box row.
void find_read_rows(BrowThicknessFace& f, std::uint32_t width, std::uint32_t height) {
  const std::size_t rows = f.class2.rows, cols = f.class2.cols;
  // Starting from first = height and last = 0 makes an empty span, which brow_source_rows
  // recognises by first >= last for box rows that sample nothing.
  f.read_first.assign(rows, height);
  f.read_last.assign(rows, 0);
  // A box row writes only its own two entries, so the rows can run in parallel without locking.
  parallel_rows(rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      for (std::size_t c = 0; c < cols; ++c) {
        PixelTaps taps;
        if (!pixel_taps(f, width, height, r, c, taps)) continue;
        for (std::size_t k = 0; k < taps.count; ++k) {
          const auto [y0, y1] = cell_rows(taps.taps[k], height);
          f.read_first[r] = std::min(f.read_first[r], std::uint32_t(y0));
          // The end is exclusive, hence the + 1 on the lower row of the cell.
          f.read_last[r] = std::max(f.read_last[r], std::uint32_t(y1 + 1));
        }
      }
  });
}

std::optional<BrowThicknessFace> plan_face(const bridge::FaceDetection& face, std::uint32_t W, std::uint32_t H,
                                           float left, float right) {
  if (!face.faceParsing || !face.landmarks || !face.landmarks->densePoints) return std::nullopt;
  const auto& dense = *face.landmarks->densePoints;
  // Guards the fixed landmark indices 35 and 93 used further down.
  if (dense.size() != face_slimming::kLandmarkCount) return std::nullopt;
  const bridge::FaceParsingData& parsing = *face.faceParsing;
  // Outside this frame both brows read 0 on the whole image too.
  const auto frame = models::class_extent(parsing, kBrowClasses, W, H);
  if (!frame) return std::nullopt;
  const auto m2 = models::expand_mask_in_rect(parsing, 2, *frame), m3 = models::expand_mask_in_rect(parsing, 3, *frame);
  if (!m2 || !m3) return std::nullopt;
  const auto f2 = face_slimming::mask_principal_axis(*m2, frame->x0, frame->y0);
  const auto f3 = face_slimming::mask_principal_axis(*m3, frame->x0, frame->y0);
  if (!f2 || !f3) return std::nullopt;
  const float span = std::hypot(dense[93].first - dense[35].first, dense[93].second - dense[35].second);
  // std::clamp would let a NaN through into the scale, and from there into the strengths.
  if (!std::isfinite(span)) return std::nullopt;
  const float d = std::max(span, 28.0f);
  // The limits start inside out, so a frame with no value above 0.03 fails the test after the
  // loop. That test is strict and also rejects brows only one column or one row wide.
  int64_t min_c = W, max_c = -1, min_r = H, max_r = -1;
  for (std::size_t r = 0; r < m2->rows; ++r)
    for (std::size_t c = 0; c < m2->cols; ++c)
      if (m2->at(r, c) > 0.03f || m3->at(r, c) > 0.03f) {
        const int64_t x = int64_t(frame->x0 + c), y = int64_t(frame->y0 + r);
        min_c = std::min(min_c, x), max_c = std::max(max_c, x);
        min_r = std::min(min_r, y), max_r = std::max(max_r, y);
      }
  if (!(min_c < max_c) || !(min_r < max_r)) return std::nullopt;
  // The margin is taken off in signed 64-bit, so column 10 gives -57 and then 0 instead of
  // wrapping round. The far corner is inclusive and stops at the last column and row.
  const models::ImageRect box{std::uint32_t(std::max<int64_t>(min_c - kBoxMargin, 0)),
                              std::uint32_t(std::max<int64_t>(min_r - kBoxMargin, 0)),
                              std::uint32_t(std::min<int64_t>(max_c + kBoxMargin, int64_t(W) - 1)),
                              std::uint32_t(std::min<int64_t>(max_r + kBoxMargin, int64_t(H) - 1))};
  // The maps are expanded again because m2 and m3 cover only the brows' frame, while the halo
  // needs the wider box.
  auto b2 = models::expand_mask_in_rect(parsing, 2, box), b3 = models::expand_mask_in_rect(parsing, 3, box);
  if (!b2 || !b3) return std::nullopt;
  BrowThicknessFace f;
  // Class 3 is the brow over the eye the eye values call left.
  f.axes[0] = *f2, f.axes[1] = *f3;
  // pixel_taps indexes axes, values and class weights with the same k, so slot 0 must mean class 2
  // in all of them.
  f.values[0] = right, f.values[1] = left;
  // A span of 128 pixels gives 1, 96 or less gives 0.75, and about 173 or more gives 1.35, so
  // strength follows the size of the face within limits.
  f.scale = std::clamp(d / 128.0f, 0.75f, 1.35f);
  f.x0 = box.x0, f.y0 = box.y0;
  f.class2 = std::move(*b2), f.class3 = std::move(*b3);
  FloatMask joint(f.class2.rows, f.class2.cols);
  for (std::size_t i = 0; i < joint.values.size(); ++i) {
    const float l = f.class2.values[i], rr = f.class3.values[i];
    joint.values[i] = std::isnan(l) ? rr : std::max(l, rr);
  }
  // Dilating first carries the union past the brow's edge, and smoothing afterwards lets it fade
  // out. This fade is what reaches pixels that neither class covers.
  f.soft = face_slimming::gaussian_smooth(face_slimming::dilate_disc(joint, 7), 55);
  // Has to come last: it runs pixel_taps, which reads the axes, values, scale, box origin and
  // masks filled in above.
  find_read_rows(f, W, H);
  return f;
}

}  // namespace

std::uint64_t BrowThicknessFace::bytes() const {
  // The row lists hold 32-bit integers, the same size as a float, so one factor serves them all.
  return (class2.values.size() + class3.values.size() + soft.values.size() + read_first.size() + read_last.size()) *
         sizeof(float);
}

std::vector<BrowThicknessFace> plan_brow_thickness(std::span<const bridge::FaceDetection> faces, std::uint32_t width,
                                                   std::uint32_t height, float left, float right) {
  std::vector<BrowThicknessFace> out;
  if (width == 0 || height == 0) return out;
  for (const bridge::FaceDetection& face : faces)
    if (auto f = plan_face(face, width, height, left, right)) out.push_back(std::move(*f));
  return out;
}

void brow_source_rows(const BrowThicknessFace& face, std::uint32_t first, std::uint32_t last, std::uint32_t& low,
                      std::uint32_t& high) {
  // The requested rows themselves are included, because the render starts from a copy of them even
  // where the box does not reach.
  low = std::min(low, first), high = std::max(high, last);
  const std::uint32_t top = face.y0, bottom = face.y0 + std::uint32_t(face.class2.rows);
  for (std::uint32_t y = std::max(first, top); y < std::min(last, bottom); ++y) {
    const std::size_t r = y - top;
    if (face.read_first[r] >= face.read_last[r]) continue;
    low = std::min(low, face.read_first[r]), high = std::max(high, face.read_last[r]);
  }
}

WorkingRgb brow_thickness_rows(const WorkingRgb& source, std::uint32_t source_first, std::uint32_t height,
                               const BrowThicknessFace& f, std::uint32_t first, std::uint32_t last) {
  const std::size_t W = source.width;
  const std::size_t row = W * 3;
  // Pixels without a tap keep this copy. The source must hold rows first to last - 1, and
  // source_first must not exceed first, or the unsigned difference wraps.
  WorkingRgb out{std::vector<float>(source.data.begin() + std::ptrdiff_t((first - source_first) * row),
                                    source.data.begin() + std::ptrdiff_t((last - source_first) * row)),
                 source.width, last - first};
  const std::uint32_t top = std::max(first, f.y0), bottom = std::min<std::uint32_t>(last, f.y0 + f.class2.rows);
  if (top >= bottom) return out;
  parallel_rows(bottom - top, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t y = top + i, r = y - f.y0;
      for (std::size_t c = 0; c < f.class2.cols; ++c) {
        PixelTaps taps;
        if (!pixel_taps(f, source.width, height, r, c, taps)) continue;
        // Colours are read from source and written to out, so no pixel sees a neighbour that has
        // already been warped, whatever order the rows run in.
        std::array<float, 3> acc{};
        float weight = 0.0f;
        for (std::size_t k = 0; k < taps.count; ++k) {
          const auto colour = sample_bilinear(source, source_first, height, taps.taps[k]);
          const float kk = taps.taps[k].weight;
          for (std::size_t ch = 0; ch < 3; ++ch) acc[ch] += kk * colour[ch];
          weight += kk;
        }
        // Catches a pixel with no taps, whose weight of 0 would otherwise divide 0 by 0.
        if (!(weight > 1e-8f)) continue;
        float* pixel = out.data.data() + ((y - first) * W + f.x0 + c) * 3;
        for (std::size_t ch = 0; ch < 3; ++ch)
          pixel[ch] = (1.0f - taps.alpha) * pixel[ch] + taps.alpha * (acc[ch] / weight);
      }
    }
  });
  return out;
}

std::size_t brow_thickness_warp(WorkingRgb& image, std::span<const bridge::FaceDetection> faces, float left,
                                float right) {
  const std::uint32_t W = image.width, H = image.height;
  // A buffer that does not match its stated size is left untouched, since the row offsets below
  // rely on it.
  if (W == 0 || H == 0 || image.data.size() != std::size_t(W) * H * 3) return 0;
  const std::size_t row = std::size_t(W) * 3;
  // Planning needs only the detections and the image size, not pixels, so it can finish for all
  // faces before the first one is drawn.
  const std::vector<BrowThicknessFace> planned = plan_brow_thickness(faces, W, H, left, right);
  for (const BrowThicknessFace& face : planned) {
    // Only the rows the face reads are copied: the face's pixels sample the
    // image as it was before them.
    const std::uint32_t first = face.y0, last = face.y0 + std::uint32_t(face.class2.rows);
    std::uint32_t low = first, high = last;
    brow_source_rows(face, first, last, low, high);
    const WorkingRgb source{std::vector<float>(image.data.begin() + std::ptrdiff_t(low * row),
                                               image.data.begin() + std::ptrdiff_t(high * row)),
                            W, high - low};
    const WorkingRgb done = brow_thickness_rows(source, low, H, face, first, last);
    std::copy(done.data.begin(), done.data.end(), image.data.begin() + std::ptrdiff_t(first * row));
  }
  return planned.size();
}

std::optional<BandWarpStep> brow_thickness_step(std::span<const bridge::FaceDetection> faces, std::uint32_t width,
                                                std::uint32_t height, float left, float right,
                                                std::uint64_t& held_bytes) {
  // The step's callbacks outlive this call and may be copied, so they share one constant plan
  // instead of holding the masks several times.
  auto planned = std::make_shared<const std::vector<BrowThicknessFace>>(
      plan_brow_thickness(faces, width, height, left, right));
  ZV_LOG_INFO(kPipelineTarget, "[Warp] 眉毛粗细(分带): " + std::to_string(planned->size()) + " 张脸");
  if (planned->empty()) return std::nullopt;
  for (const BrowThicknessFace& f : *planned) held_bytes += f.bytes();
  // The spans each face's input must hold, the first face's first.
  const auto spans = [planned](std::uint32_t first, std::uint32_t last) {
    // Entry k is the rows face k takes in, and the last entry is the rows asked for. With two
    // faces and rows 100 to 120 requested, if face 1 reads 95 to 125, face 0 must produce those
    // rows and may itself need 90 to 130.
    std::vector<RowSpan> out(planned->size() + 1);
    out.back() = {first, last};
    for (std::size_t k = planned->size(); k-- > 0;) {
      out[k] = out[k + 1];
      brow_source_rows((*planned)[k], out[k + 1].first, out[k + 1].last, out[k].first, out[k].last);
    }
    return out;
  };
  BandWarpStep step;
  step.name = "眉毛粗细";
  step.reads = [spans](std::uint32_t first, std::uint32_t last) { return spans(first, last).front(); };
  step.rows = [planned, spans, height](const WorkingRgb& input, std::uint32_t input_first, std::uint32_t first,
                                       std::uint32_t last) {
    const std::vector<RowSpan> s = spans(first, last);
    // Face 0 reads the caller's band, which starts at input_first and may be wider than s[0]; its
    // output is exactly s[1].
    WorkingRgb band = brow_thickness_rows(input, input_first, height, planned->front(), s[1].first, s[1].last);
    // The band now starts at s[k].first because the previous face produced just that span, so the
    // offset moves along with k.
    for (std::size_t k = 1; k < planned->size(); ++k)
      band = brow_thickness_rows(band, s[k].first, height, (*planned)[k], s[k + 1].first, s[k + 1].last);
    return band;
  };
  return step;
}

}  // namespace zv::pipeline
