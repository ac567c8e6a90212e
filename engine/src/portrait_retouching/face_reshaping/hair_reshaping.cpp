/*
 * Builds the displacement field that reshapes the hair around one face. hair_reshaping_field
 * validates the input and derives a face-aligned frame from the landmarks. The crown and side
 * amounts then become push points along the hair outline, while the hairline amount becomes a
 * smooth band between brows and crown. Each of the two fields is damped over the facial features
 * before they are merged. Hair is read from the hair parsing when there is one and otherwise from
 * the face parsing, whereas protection depends on the face parsing alone. An empty result at any
 * stage means that stage moves nothing.
 */
#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/face_reshaping/push_point_gather.hpp"

namespace zv::hair_reshaping {
namespace {

using face_slimming::FaceDisplacementField;
using face_slimming::Vec2;

constexpr std::string_view kLogTarget = "zorvik_ai_native::portrait_retouching::face_reshaping::hair_reshaping";
constexpr std::uint64_t kHair = 17;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// Shared test for whether an amount is in use. NaN compares false and so counts as switched off.
bool set(float v) { return std::fabs(v) >= 0.001f; }

// The parsing with its map-to-image affine scaled by `factor`, so that a
// rendering at the reduced size covers the whole image, not its corner.
bridge::FaceParsingData scaled_parsing(const bridge::FaceParsingData& parsing, float factor) {
  bridge::FaceParsingData scaled = parsing;
  // Scaling the offsets along with the linear part moves each mapped position by the same factor:
  // image x = 100 lands at 25 for a factor of 0.25. An affine of another size is left as it is.
  if (scaled.affine.size() == 6)
    for (float& a : scaled.affine) a *= factor;
  return scaled;
}

// Face-aligned coordinates: M is the origin, u the unit up direction and p the unit vector across.
// Because u and p are orthonormal, level and offset recover the t and a given to at. For an
// upright face u = (0, −1) and p = (1, 0), so at(10, 20) is 10 pixels right of M and 20 above it;
// levels grow upward while image y grows downward. The members e and bt are in image pixels, with
// bt an image row and not a level.
struct Frame {
  Vec2 M;
  float e = 0, bt = 0;
  Vec2 u, p;
  float level(Vec2 q) const { return dot({q.x - M.x, q.y - M.y}, u); }
  float offset(Vec2 q) const { return dot({q.x - M.x, q.y - M.y}, p); }
  Vec2 at(float a, float t) const { return {M.x + a * p.x + t * u.x, M.y + a * p.y + t * u.y}; }
};

bool inside(Vec2 q, std::uint32_t W, std::uint32_t H) {
  return q.x >= 0.0f && q.y >= 0.0f && q.x < float(W) && q.y < float(H);
}

void apply_weight(FaceDisplacementField& f, const bridge::FaceParsingData* face_parsing, std::uint32_t W,
                  std::uint32_t H) {
  if (!face_parsing) return;
  // The weight is requested for exactly the field's rectangle, in the same row order, so one index
  // serves both. Without a weight the field keeps its full strength.
  const auto w = feature_protect_weight(*face_parsing, W, H, f.x0, f.y0, f.width, f.height);
  if (!w) return;
  for (std::size_t k = 0; k < w->size() && k < f.dx.size(); ++k) {
    f.dx[k] *= (*w)[k];
    f.dy[k] *= (*w)[k];
  }
}

// Rows and columns past the classes' cells that the softening below (a
// disc dilation and a Gaussian, each at most 13 wide) can reach.
constexpr std::uint32_t kSoftMargin = 16;

// Classes of a w × h rendering over the part where any of them is not 0,
// widened by kSoftMargin and clipped: outside it they all read 0, so a
// softening of this window equals the whole plane's there and leaves 0
// beyond. A large photo's export never renders the classes over the image.
struct ClassWindow {
  models::ImageRect rect;
  std::vector<std::pair<std::uint64_t, FloatMask>> masks;
  FloatMask plane;  // rect's rows × columns, 0
  // The rectangle includes its last row and column. Call this before at, whose unsigned
  // subtractions would wrap for a position left of or above the window.
  bool inside(std::size_t x, std::size_t y) const { return x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1; }
  float at(const FloatMask& m, std::size_t x, std::size_t y) const { return m.at(y - rect.y0, x - rect.x0); }
};

std::optional<ClassWindow> class_window(const bridge::FaceParsingData& parsing, std::span<const std::uint64_t> ids,
                                        std::uint32_t w, std::uint32_t h) {
  const auto extent = models::class_extent(parsing, ids, w, h);
  if (!extent) return std::nullopt;
  ClassWindow win;
  // Subtracting at most the coordinate itself keeps the unsigned values from wrapping: x0 = 5
  // becomes 0, not a huge number.
  win.rect = {extent->x0 - std::min(extent->x0, kSoftMargin), extent->y0 - std::min(extent->y0, kSoftMargin),
              std::min(w - 1, extent->x1 + kSoftMargin), std::min(h - 1, extent->y1 + kSoftMargin)};
  // All classes are rendered over the same rectangle as the plane, which lets the callers combine
  // them by flat index.
  for (const std::uint64_t id : ids)
    if (auto m = models::expand_mask_in_rect(parsing, id, win.rect)) win.masks.emplace_back(id, std::move(*m));
  if (win.masks.empty()) return std::nullopt;
  win.plane = FloatMask(win.rect.y1 + 1 - win.rect.y0, win.rect.x1 + 1 - win.rect.x0);
  return win;
}

// Quarter-resolution protect of skin, brows, eyes and nose, brought to full
// resolution over `reach` (the part of the W × H image the gather reads).
std::optional<FloatMask> volume_protect(const bridge::FaceParsingData& face_parsing, std::uint32_t W, std::uint32_t H,
                                        const face_slimming::PushRoi& reach) {
  // Rounded up so that a partial last block still has a cell: W = 10 gives 3 cells, and column 9
  // reads cell 2.
  const std::uint32_t qw = (W + 3) / 4, qh = (H + 3) / 4;
  const std::uint64_t ids[] = {1, 2, 3, 4, 5, 10};
  auto win = class_window(scaled_parsing(face_parsing, 0.25f), ids, qw, qh);
  if (!win) return std::nullopt;
  bool any = false;
  for (const auto& [id, m] : win->masks)
    for (std::size_t k = 0; k < m.values.size() && k < win->plane.values.size(); ++k)
      if (m.values[k] > 0.5f) win->plane.values[k] = 1.0f, any = true;
  if (!any) return std::nullopt;
  // Growing before smoothing puts most of the fall-off outside the classes, so they stay well
  // covered. The disc reaches 4 cells and the Gaussian 6, together within the window's margin of
  // 16.
  const FloatMask soft = face_slimming::gaussian_smooth(face_slimming::dilate_disc(win->plane, 9), 13);
  FloatMask out(reach.height, reach.width);
  parallel_rows(reach.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row)
      for (std::size_t col = 0; col < reach.width; ++col) {
        const std::size_t y = std::size_t(reach.top) + row, x = std::size_t(reach.left) + col;
        const std::size_t qy = std::min<std::size_t>(y / 4, qh - 1), qx = std::min<std::size_t>(x / 4, qw - 1);
        out.at(row, col) = win->inside(qx, qy) ? win->at(soft, qx, qy) : 0.0f;
      }
  });
  return out;
}

std::optional<FaceDisplacementField> volume_field(const Frame& fr, std::uint32_t W, std::uint32_t H,
                                                  const bridge::FaceParsingData& source,
                                                  const bridge::FaceParsingData* face_parsing, float crown,
                                                  float left, float right) {
  const float e = fr.e;
  std::vector<Vec2> outline, rays;
  // Half the image diagonal, the greatest distance to which a ray is followed.
  const float R = 0.5f * std::sqrt(float(W) * float(W) + float(H) * float(H));
  if (R > 2.0f)
    for (int k = 0; k < 36; ++k) {
      const float th = float(k) * 2.0f * std::numbers::pi_v<float> / 36.0f;
      const Vec2 d{std::cos(th), std::sin(th)};
      std::optional<Vec2> last;
      for (float t = 2.0f; t < R; t += 2.0f) {
        const Vec2 q{fr.M.x + t * d.x, fr.M.y + t * d.y};
        if (!inside(q, W, H)) break;
        // Later hits overwrite earlier ones, so the outermost hair sample on the ray wins, and
        // gaps such as the face between M and the hair do not end the search.
        if (models::mask_value_at(source, kHair, q.x, q.y) > 0.5f) last = q;
      }
      if (last) {
        outline.push_back(*last);
        rays.push_back(d);
      }
    }
  // Strength per unit of amount is 2 percent of e: crown = 1 with e = 200 gives c = 4 before the
  // factors of each point.
  const float c = crown * e * 0.02f, l = left * e * 0.02f, r = right * e * 0.02f;
  std::vector<face_slimming::PushPt> points;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Vec2 P = outline[i], ray = rays[i];
    const Vec2 d{P.x - fr.M.x, P.y - fr.M.y};
    const float len = std::max(std::hypot(d.x, d.y), 1.0f);
    const Vec2 n{d.x / len, d.y / len};
    // Hair farther from M is pushed harder, within limits. With e = 200 a distance of 240 gives 1,
    // and 600 would give 2.5 but is held at 2.
    const float k = std::clamp(len / (1.2f * e), 0.3f, 2.0f);
    // Components of the outward direction along up and across. They decide which amounts act on
    // this point and how strongly.
    const float A = dot(n, fr.u), S = dot(n, fr.p);
    const float gy = P.y - (fr.bt - 0.3f * e);
    // Side pushes are strongest 0.3 e above bt and fade with a standard deviation of 0.7 e, so
    // they taper off toward the top and the bottom.
    const float g = std::exp(-gy * gy / (2.0f * (0.7f * e) * (0.7f * e)));
    const bool high = P.y < fr.M.y + 0.2f * e;
    auto push = [&](float m) {
      if (!(std::fabs(m) >= 0.01f)) return;
      // The sign of an amount selects outward or inward, while the strength stored with the point
      // is always positive.
      const Vec2 dir = m > 0.0f ? ray : Vec2{-ray.x, -ray.y};
      points.push_back({P.x + 0.03f * e * ray.x, P.y + 0.03f * e * ray.y, 0.5f * e, std::fabs(m), dir.x, dir.y});
    };
    // The thresholds also keep the root and the powers on positive arguments. The tests are
    // independent: a point up at 45 degrees has A and |S| near 0.71 and can receive both a crown
    // and a side push.
    if (set(crown) && A > 0.15f) push(std::sqrt(A) * k * c);
    if (set(left) && S < -0.15f && high) push(std::pow(-S, 0.4f) * g * k * l);
    if (set(right) && S > 0.15f && high) push(std::pow(S, 0.4f) * g * k * r);
  }
  if (points.empty()) return std::nullopt;
  // The protect plane is rendered just for this region, and its left and top go to the gather as
  // well so that both agree on where element (0, 0) lies.
  const face_slimming::PushRoi reach =
      face_slimming::protect_reach(face_slimming::push_point_roi(W, H, points), W, H);
  const std::optional<FloatMask> protect = face_parsing ? volume_protect(*face_parsing, W, H, reach) : std::nullopt;
  FaceDisplacementField f = face_slimming::push_point_gather_gpu(W, H, points, protect ? &*protect : nullptr,
                                                                 {reach.left, reach.top});
  if (f.width == 0 || f.height == 0) return std::nullopt;
  return f;
}

std::optional<FaceDisplacementField> hairline_field(const Frame& fr, std::uint32_t W, std::uint32_t H,
                                                    std::span<const Vec2> lm, const bridge::FaceParsingData& source,
                                                    const bridge::FaceParsingData* face_parsing, float value) {
  const float e = fr.e;
  // Level of the point straight above or below M on row bt. For an upright face with bt 40 rows
  // above M this is 40.
  const float s_b = (fr.bt - fr.M.y) * fr.u.y;
  struct Candidate {
    float y, t;
  };
  std::vector<Candidate> cands;
  const float a_end = fr.offset(lm[93]) + 0.6f * e;
  for (float a = fr.offset(lm[35]) - 0.6f * e; a <= a_end; a += 4.0f) {
    std::optional<bool> prev_hair;
    // Each column is walked from above the forehead down toward the brows, and the first step from
    // hair to skin is taken as the hairline there.
    for (float t = s_b + 1.5f * e; t >= s_b - 0.5f * e; t -= 1.0f) {
      const Vec2 q = fr.at(a, t);
      if (!inside(q, W, H)) continue;
      const bool hair = models::mask_value_at(source, kHair, q.x, q.y) > 0.5f;
      const bool skin = face_parsing && models::mask_value_at(*face_parsing, 1, q.x, q.y) > 0.5f;
      // The sample just before must be hair. If hair is followed by something that is neither hair
      // nor skin, the walk goes on until hair is met again. Without a face parsing, any end of
      // hair counts.
      if (prev_hair.value_or(false) && !hair && (skin || !face_parsing)) {
        cands.push_back({q.y, t});
        break;
      }
      prev_hair = hair;
    }
  }
  if (cands.empty()) return std::nullopt;
  if (cands.size() >= 3) {
    std::vector<float> levels;
    for (const Candidate& c : cands) levels.push_back(c.t);
    std::sort(levels.begin(), levels.end());
    const float median = levels[levels.size() / 2];
    // A column whose level lies half of e or more from the median is dropped, so that a stray
    // strand or a gap does not pull the average. Fewer than three candidates give no useful median
    // and are all kept.
    std::erase_if(cands, [&](const Candidate& c) { return std::fabs(c.t - median) >= 0.5f * e; });
    if (cands.empty()) return std::nullopt;
  }
  float hl_y = 0.0f, hl_t = 0.0f;
  for (const Candidate& c : cands) hl_y += c.y, hl_t += c.t;
  hl_y /= float(cands.size());
  hl_t /= float(cands.size());

  float crown_y = hl_y, crown_t = hl_t;
  // The top of the hair is searched along five columns near the middle, up to 2 e above the
  // hairline, so that one bare column does not hide it. Gaps in the hair do not stop a column, but
  // the image border does.
  for (float off : {0.0f, -0.2f * e, 0.2f * e, -0.4f * e, 0.4f * e})
    for (float t = hl_t + 1.0f; t < hl_t + 2.0f * e; t += 2.0f) {
      const Vec2 q = fr.at(off, t);
      if (!inside(q, W, H)) break;
      if (models::mask_value_at(source, kHair, q.x, q.y) > 0.5f) {
        crown_y = std::min(crown_y, q.y);
        crown_t = std::max(crown_t, t);
      }
    }
  float brow_y = fr.bt, brow_t = s_b;
  if (face_parsing)
    for (float a = -0.8f * e; a <= 0.8f * e; a += 4.0f)
      for (float t = s_b - 0.15f * e; t <= s_b + 0.3f * e; t += 2.0f) {
        const Vec2 q = fr.at(a, t);
        if (!inside(q, W, H)) continue;
        if (models::mask_value_at(*face_parsing, 2, q.x, q.y) > 0.3f ||
            models::mask_value_at(*face_parsing, 3, q.x, q.y) > 0.3f) {
          brow_y = std::min(brow_y, q.y);
          brow_t = std::min(brow_t, t);
        }
      }
  // A positive amount lowers the hairline and a negative one raises it: value = −1 with e = 200
  // gives s = 20, which is 20 pixels up.
  const float s = -value * e * 0.1f;
  if (!(std::fabs(s) >= 0.1f)) return std::nullopt;
  const float m = 0.15f * e;
  const float crown_y2 = crown_y + m, crown_t2 = crown_t - m, brow_y2 = brow_y - m, brow_t2 = brow_t + m;
  // More than 10 pixels must remain between the two limits, because each clamp below takes 5 from
  // both ends and std::clamp needs its lower bound not to exceed the upper.
  if (crown_y2 >= brow_y2 - 10.0f || brow_t2 >= crown_t2 - 10.0f) return std::nullopt;
  const float hm_y = std::clamp(hl_y - s, crown_y2 + 5.0f, brow_y2 - 5.0f);
  const float hm_t = std::clamp(hl_t + s, brow_t2 + 5.0f, crown_t2 - 5.0f);
  // Signed shift actually applied, which can be smaller than requested once the target has been
  // clamped. The field is built from this level; hm_y serves the log line.
  const float Am = hm_t - hl_t;

  float minx = std::numeric_limits<float>::max(), miny = minx, maxx = -minx, maxy = -minx;
  // The box encloses all four corners of the tilted band. Its half width of 1.1 e exceeds the 0.9
  // e at which the sideways weight below reaches zero.
  for (float side : {-1.1f * e, 1.1f * e})
    for (float t : {brow_t, crown_t}) {
      const Vec2 q = fr.at(side, t);
      minx = std::min(minx, q.x), maxx = std::max(maxx, q.x), miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
    }
  // The conversion saturates and the sum is done in 64 bits, so the extra 2 pixels cannot overflow
  // even for extreme coordinates.
  const int64_t left = std::max<int64_t>(0, int64_t(face_slimming::to_i32_saturating(std::floor(minx))) - 2);
  const int64_t top = std::max<int64_t>(0, int64_t(face_slimming::to_i32_saturating(std::floor(miny))) - 2);
  const int64_t width =
      std::max<int64_t>(1, std::min<int64_t>(W, int64_t(face_slimming::to_i32_saturating(std::ceil(maxx))) + 2) - left);
  const int64_t height =
      std::max<int64_t>(1, std::min<int64_t>(H, int64_t(face_slimming::to_i32_saturating(std::ceil(maxy))) + 2) - top);

  FaceDisplacementField f;
  f.x0 = int32_t(left);
  f.y0 = int32_t(top);
  f.width = uint32_t(width);
  f.height = uint32_t(height);
  f.dx.assign(std::size_t(width) * std::size_t(height), 0.0f);
  f.dy.assign(f.dx.size(), 0.0f);
  // Smoothstep: 0, 0.5 and 1 map to themselves with zero slope at both ends, which avoids a
  // visible crease where the shift starts, peaks or stops.
  auto S = [](float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    return 3.0f * z * z - 2.0f * z * z * z;
  };
  parallel_rows(std::size_t(height), [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row)
      for (std::size_t col = 0; col < std::size_t(width); ++col) {
        const Vec2 v{float(left + int64_t(col)) - fr.M.x, float(top + int64_t(row)) - fr.M.y};
        const float t = dot(v, fr.u);
        // The shift is Am at the new hairline and eases to 0 at the brow and crown limits, so both
        // stay in place. With brow_t2 = 50, hm_t = 100, crown_t2 = 200 and Am = 20, the levels 75
        // and 150 each get 10.
        float D = 0.0f;
        if (t >= crown_t2)
          D = 0.0f;
        else if (t >= hm_t)
          D = Am * S((crown_t2 - t) / std::max(1.0f, crown_t2 - hm_t));
        else if (t > brow_t2)
          D = Am * S((t - brow_t2) / std::max(1.0f, hm_t - brow_t2));
        // Full strength up to 0.7 e from the centre line, half at 0.8 e and none from 0.9 e
        // outward.
        const float w = std::clamp((0.9f * e - std::fabs(dot(v, fr.p))) / (0.2f * e), 0.0f, 1.0f);
        f.dx[row * std::size_t(width) + col] = D * w * fr.u.x;
        f.dy[row * std::size_t(width) + col] = D * w * fr.u.y;
      }
  });
  std::ostringstream log_line;
  log_line.setf(std::ios::fixed);
  log_line.precision(0);
  log_line << "发际线调整: crown_y=" << crown_y << ", hl_y=" << hl_y << "→" << hm_y << ", brow_top=" << brow_y;
  log_line.precision(1);
  log_line << ", shift=" << (hl_y - hm_y);
  log::info(kLogTarget, log_line.str());
  return f;
}

}  // namespace

std::optional<std::vector<float>> feature_protect_weight(const bridge::FaceParsingData& face_parsing,
                                                         std::uint32_t W, std::uint32_t H, std::int32_t roi_left,
                                                         std::int32_t roi_top, std::uint32_t roi_width,
                                                         std::uint32_t roi_height) {
  const std::uint32_t hw = (W + 1) / 2, hh = (H + 1) / 2;
  const std::uint64_t ids[] = {2, 3, 4, 5, 10};
  auto win = class_window(scaled_parsing(face_parsing, 0.5f), ids, hw, hh);
  if (!win) return std::nullopt;
  FloatMask& plane = win->plane;
  // The largest class value is kept as a soft value, whereas volume_protect thresholds its classes
  // to 0 or 1.
  for (const auto& [id, m] : win->masks)
    for (std::size_t k = 0; k < m.values.size() && k < plane.values.size(); ++k)
      plane.values[k] = std::max(plane.values[k], m.values[k]);
  // With no feature above 0.1 there is nothing to protect, and the caller leaves its field
  // untouched.
  if (std::none_of(plane.values.begin(), plane.values.end(), [](float v) { return v > 0.1f; })) return std::nullopt;
  const FloatMask soft = face_slimming::gaussian_smooth(face_slimming::dilate_disc(plane, 7), 11);
  std::vector<float> weight(std::size_t(roi_width) * roi_height, 1.0f);
  parallel_rows(roi_height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row)
      for (std::size_t col = 0; col < roi_width; ++col) {
        // A field rectangle may start left of or above the image; those pixels take the weight of
        // the border.
        const int64_t x = std::max<int64_t>(0, int64_t(roi_left) + int64_t(col));
        const int64_t y = std::max<int64_t>(0, int64_t(roi_top) + int64_t(row));
        const std::size_t px = std::size_t(x / 2), py = std::size_t(y / 2);
        // Past the window the softened plane is 0, so the weight there is 1 and the displacement
        // passes unchanged.
        const float v = win->inside(px, py) ? win->at(soft, px, py) : 0.0f;
        weight[row * roi_width + col] = std::max(0.0f, 1.0f - v);
      }
  });
  return weight;
}

std::optional<FaceDisplacementField> hair_reshaping_field(std::uint32_t W, std::uint32_t H,
                                                          std::span<const bridge::F32Pair> landmarks,
                                                          const bridge::FaceParsingData* face_parsing,
                                                          const bridge::FaceParsingData* hair_parsing,
                                                          float crown, float left, float right, float hairline) {
  if (!set(crown) && !set(left) && !set(right) && !set(hairline)) return std::nullopt;
  // The landmark count has to be checked before the fixed indices below, which go up to 105, are
  // read.
  if (landmarks.size() != face_slimming::kLandmarkCount || W == 0 || H == 0) return std::nullopt;
  if (!face_parsing && !hair_parsing) return std::nullopt;
  // With a hair parsing alone the volume part runs without protection and the hairline search
  // without its skin test.
  const bridge::FaceParsingData& source = hair_parsing ? *hair_parsing : *face_parsing;
  if (!models::has_class(source, kHair)) return std::nullopt;
  const std::vector<Vec2> lm = face_slimming::to_points(landmarks);
  // One non-finite landmark rejects the face, since it could spread through the frame into the
  // displacements.
  for (const Vec2& q : lm)
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;

  Frame fr;
  fr.M = {(lm[35].x + lm[93].x) * 0.5f, (lm[35].y + lm[93].y) * 0.5f};
  fr.e = std::hypot(lm[93].x - lm[35].x, lm[93].y - lm[35].y);
  if (!(fr.e > 0.0f)) return std::nullopt;  // a face without extent has nothing to move
  // bt becomes the smallest y, the highest row, over two landmark ranges.
  fr.bt = std::numeric_limits<float>::max();
  for (std::size_t i = 43; i <= 51; ++i) fr.bt = std::min(fr.bt, lm[i].y);
  for (std::size_t i = 97; i <= 105; ++i) fr.bt = std::min(fr.bt, lm[i].y);
  const Vec2 up{(lm[72].x + lm[86].x) * 0.5f - lm[0].x, (lm[72].y + lm[86].y) * 0.5f - lm[0].y};
  const float ul = std::hypot(up.x, up.y);
  // Up runs from landmark 0 to the midpoint of 72 and 86. When that distance is under 0.3 e the
  // direction is unreliable, and the image's own up direction replaces it.
  fr.u = (std::isfinite(ul) && ul >= 0.3f * fr.e) ? Vec2{up.x / ul, up.y / ul} : Vec2{0.0f, -1.0f};
  fr.p = {-fr.u.y, fr.u.x};

  std::optional<FaceDisplacementField> volume;
  if (set(crown) || set(left) || set(right)) {
    volume = volume_field(fr, W, H, source, face_parsing, crown, left, right);
    // Each field is weighted before the merge because the two cover different rectangles.
    if (volume) apply_weight(*volume, face_parsing, W, H);
  }
  std::optional<FaceDisplacementField> line;
  if (set(hairline)) {
    line = hairline_field(fr, W, H, lm, source, face_parsing, hairline);
    if (line) apply_weight(*line, face_parsing, W, H);
  }
  // Either field may be absent here, when its amounts are off or it found nothing to move.
  return face_slimming::merge_displacement_fields(std::move(volume), std::move(line));
}

}  // namespace zv::hair_reshaping
