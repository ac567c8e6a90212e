#include "portrait_retouching/export/export_banded.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "common/image/pixel_runs.hpp"
#include "common/image/working_rgb.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/export/export_geometry.hpp"
#include "portrait_retouching/masks/resized_masks.hpp"
#include "portrait_retouching/masks/skin_row_ops.hpp"
#include "portrait_retouching/masks/soft_mask_clean.hpp"
#include "portrait_retouching/pipeline/skin_stage.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/portrait_smoothing.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"

namespace zv::retouch_export {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBodyMaskHalo = 7;  // the body mask's 15-tap blur
constexpr float kBodyMaskFloor = 0.000001f;
constexpr uint32_t kSkinClarityHalo = 4;
constexpr float kSkinClarityFloor = 0.00001f;
constexpr float kUnifyFloor = 0.00001f;

// The body mask's rows first … last − 1, from its sources' rows with the
// blur's halo.
Result<FloatMask> body_mask_rows(const mask_utils::ImageSizeMaskRows& skin_rows,
                                 const std::optional<mask_utils::FaceProtectPatch>& protect_patch, uint32_t w,
                                 uint32_t h, uint32_t first, uint32_t last) {
  const uint32_t a = first - std::min(first, kBodyMaskHalo), b = std::min(h, last + kBodyMaskHalo);
  const FloatMask skin = skin_rows.rows(a, b);
  std::optional<FloatMask> protect;
  if (protect_patch) protect = protect_patch->rows(a, b);
  auto clean = mask_utils::clean_soft_mask(protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt,
                                           skin.view());
  if (!clean) return clean.error();
  FloatMask out(last - first, w);
  std::copy_n(clean->values.begin() + std::ptrdiff_t(std::size_t(first - a) * w), out.values.size(),
              out.values.begin());
  return out;
}

class BandedRun {
 public:
  BandedRun(const Rgb8Image& photo, const BandedFinish& finish) : photo_(photo), finish_(finish) {}

  // The body smoothing's layer, from the whole stage-A image reduced band
  // by band; none when the body mask is empty or no model is loaded.
  Status prepare_body();

  // The teeth's whitened box and the eyes' edited squares, each made from
  // the rows as the steps before it leave them.
  Status prepare_teeth();
  Status prepare_eyes();

  // The skin brightening's blurred highlight map at its working size,
  // gathered band by band as the whole image's resample reads it.
  Status prepare_glow();

  // The body unification's level and hue, measured over the bands as
  // the whole image's step measures them.
  Status prepare_unify();

  // Rows first … last − 1 as the skin stage leaves them.
  Result<WorkingRgb> staged_rows(uint32_t first, uint32_t last) const;
  // A part of those rows (w × h from top, left), made a band at a time;
  // with `whitened`, as the unification finds them.
  Result<WorkingRgb> staged_window(uint32_t top, uint32_t left, uint32_t w, uint32_t h, bool whitened = false) const;

  // The luminance shadows/highlights smooths, over rows first … last − 1,
  // made a band at a time.
  Result<std::vector<float>> tone_luminance_rows(uint32_t first, uint32_t last) const;

  // The median scale the whole frame's smoothing would take: its samples
  // are every stride-th pixel of the frame's luminance.
  Result<float> luminance_scale() const;

 private:
  // The photo's rows in the working space with the faces' crops over them.
  WorkingRgb stage_a_rows(uint32_t first, uint32_t last) const;
  // Those rows with the body smoothing and the skin clarity.
  Result<WorkingRgb> smoothed_rows(uint32_t first, uint32_t last) const;
  // Those rows brightened and whitened, before the unification.
  Result<WorkingRgb> whitened_rows(uint32_t first, uint32_t last) const;
  Result<FloatMask> unify_mask_rows(uint32_t first, uint32_t last) const;
  // Hands each band's whitened rows and unification mask to `use`, top to bottom.
  template <typename Use>
  Status each_unify_band(Use&& use) const;

  const Rgb8Image& photo_;
  const BandedFinish& finish_;
  std::optional<FloatTensor> body_layer_;
  std::optional<PixelRuns> teeth_patch_;
  std::vector<face_inference::EyePatch> eye_patches_;
  std::optional<FloatMask> glow_;
  struct Unify {
    skin_adjustment::LevelTarget level;
    float hue = 0;
    bool face = false;
  };
  std::optional<Unify> unify_;
};

WorkingRgb BandedRun::stage_a_rows(uint32_t first, uint32_t last) const {
  const std::size_t row = std::size_t(photo_.width) * 3;
  Rgb8Image rows{photo_.width, last - first,
                 std::vector<uint8_t>(photo_.data.begin() + std::ptrdiff_t(first * row),
                                      photo_.data.begin() + std::ptrdiff_t(last * row))};
  WorkingRgb band = working_rgb::from_srgb8(rows);
  color_grading::free_buffer(rows.data);
  for (const pipeline::FacePatch& patch : finish_.patches) pipeline::paste_face_patch(band, first, patch);
  return band;
}

Status BandedRun::prepare_body() {
  if (!finish_.body || !finish_.body->model) return ok_status();
  const BandedBodySmoothing& body = *finish_.body;
  const uint32_t w = photo_.width, h = photo_.height;
  const auto [fx, fy] = abpn_smoothing::box_factors(w, h);
  const bool reduce = fx >= 2 || fy >= 2;
  const uint32_t step = reduce ? std::max(fy, finish_.band_rows / fy * fy) : finish_.band_rows;
  Rgb8Image gathered{reduce ? std::max<uint32_t>(w / fx, 1) : w, 0, {}};
  bool any = false;
  for (uint32_t a = 0; a < h; a += step) {
    const uint32_t b = std::min(h, a + step);
    if (!any) {
      auto mask = body_mask_rows(body.skin, body.protect, w, h, a, b);
      if (!mask) return mask.error();
      any = std::any_of(mask->values.begin(), mask->values.end(), [](float v) { return v > kBodyMaskFloor; });
    }
    const Rgb8Image eight = working_rgb::to_srgb8(stage_a_rows(a, b));
    if (!reduce) {
      gathered.data.insert(gathered.data.end(), eight.data.begin(), eight.data.end());
      gathered.height += eight.height;
      continue;
    }
    // Rows short of a whole block at the bottom take no part.
    if (eight.height < fy) continue;
    auto part = abpn_smoothing::box_downscale_rows(eight, fx, fy);
    if (!part) return part.error();
    gathered.data.insert(gathered.data.end(), part->data.begin(), part->data.end());
    gathered.height += part->height;
  }
  if (!any) return ok_status();
  auto layer = abpn_smoothing::run_portrait_generator(*body.model, abpn_smoothing::portrait_generator_view(gathered));
  if (!layer) return layer.error();
  body_layer_ = std::move(*layer);
  ZV_LOG_INFO(pipeline::kPipelineTarget, "[A] 身体磨皮图层完成，逐带混合");
  return ok_status();
}

Result<WorkingRgb> BandedRun::staged_window(uint32_t top, uint32_t left, uint32_t w, uint32_t h,
                                            bool whitened) const {
  WorkingRgb part{std::vector<float>(std::size_t(w) * h * 3), w, h};
  for (uint32_t a = top; a < top + h; a += finish_.band_rows) {
    const uint32_t b = std::min(top + h, a + finish_.band_rows);
    auto rows = whitened ? whitened_rows(a, b) : staged_rows(a, b);
    if (!rows) return rows.error();
    for (uint32_t y = a; y < b; ++y)
      std::copy_n(rows->data.data() + (std::size_t(y - a) * photo_.width + left) * 3, std::size_t(w) * 3,
                  part.data.data() + std::size_t(y - top) * w * 3);
  }
  return part;
}

Status BandedRun::prepare_teeth() {
  if (!finish_.teeth) return ok_status();
  const Clock::time_point t0 = Clock::now();
  const uint32_t w = photo_.width;
  auto draft = teeth_adjustment::draft_teeth_mask(finish_.teeth->faces, w, photo_.height);
  if (!draft) return draft.error();
  if (*draft) {
    teeth_adjustment::TeethDraft& d = **draft;
    const uint32_t first = uint32_t(d.core.first_row), last = uint32_t(d.core.last_row) + 1;
    const uint32_t left = uint32_t(d.core.first_col), cols = uint32_t(d.core.last_col) + 1 - left;
    auto core = staged_window(first, left, cols, last - first);
    if (!core) return core.error();
    const auto pixel = [&](std::size_t y, std::size_t x) { return core->data.data() + ((y - first) * cols + (x - left)) * 3; };
    if (auto s = teeth_adjustment::finish_teeth_mask(d, pixel); !s) return s;
    // Only the pixels the whitening reaches are kept: the box spans every
    // face's mouth, and the rest of it is the staged rows' own.
    std::vector<uint8_t> reached(std::size_t(cols) * (last - first), 0);
    teeth_adjustment::whiten_teeth_core(d, finish_.teeth->strength, [&](std::size_t y, std::size_t x) {
      reached[(y - first) * cols + (x - left)] = 1;
      return pixel(y, x);
    });
    teeth_patch_ = PixelRuns::keep(core->data, last - first, cols, 3, first, left,
                                   [&](uint32_t y, uint32_t x) { return reached[std::size_t(y) * cols + x] != 0; });
  }
  ZV_LOG_INFO(pipeline::kPipelineTarget, "[Skin] teeth=" + ms_since(t0) + " ms");
  return ok_status();
}

Status BandedRun::prepare_eyes() {
  if (!finish_.eyes) return ok_status();
  const Clock::time_point t0 = Clock::now();
  const BandedEyes& eyes = *finish_.eyes;
  eye_patches_ = face_inference::brighten_eyes_patches(
      eyes.faces, eyes.records, photo_.width, photo_.height, eyes.strength,
      [this](uint32_t top, uint32_t left, uint32_t w, uint32_t h) { return staged_window(top, left, w, h); });
  ZV_LOG_INFO(pipeline::kPipelineTarget, "[Skin] eyes=" + ms_since(t0) + " ms");
  return ok_status();
}

Status BandedRun::prepare_glow() {
  if (finish_.skin.brightness <= 0.0f || !finish_.skin_mask) return ok_status();
  const uint32_t w = photo_.width, h = photo_.height;
  const auto [cols, rows] = skin_adjustment::glow_working_size(w, h);
  FloatMask small(rows, cols);
  uint32_t y = 0;
  for (uint32_t a = 0; a < h && y < rows; a += finish_.band_rows) {
    const uint32_t b = std::min(h, a + finish_.band_rows);
    // A resampled row reads two source rows: the one past the band too.
    const uint32_t last = std::min(h, b + 1);
    auto band = smoothed_rows(a, last);
    if (!band) return band.error();
    const FloatMask mask = finish_.skin_mask->rows(a, last);
    const FloatMask map = skin_adjustment::lift_skin_rows(*band, mask.values, finish_.skin.brightness);
    uint32_t end = y;
    while (end < rows && skin_adjustment::resample_source_row(h, rows, end) < b) ++end;
    const FloatMask part = skin_adjustment::resize_mask_bilinear_rows(map, a, h, rows, cols, y, end);
    std::copy(part.values.begin(), part.values.end(), small.values.begin() + std::ptrdiff_t(std::size_t(y) * cols));
    y = end;
  }
  FloatMask blurred = skin_adjustment::blur_glow_map(small);
  if (!blurred.empty()) glow_ = std::move(blurred);
  return ok_status();
}

Result<WorkingRgb> BandedRun::smoothed_rows(uint32_t first, uint32_t last) const {
  const uint32_t w = photo_.width, h = photo_.height;
  // The skin clarity's two rounds of radius-2 means read four rows past
  // the band's.
  const bool clarity = finish_.skin_clarity > kSkinClarityFloor && finish_.skin_mask;
  const uint32_t a = clarity ? first - std::min(first, kSkinClarityHalo) : first;
  const uint32_t b = clarity ? std::min(h, last + kSkinClarityHalo) : last;
  WorkingRgb band = stage_a_rows(a, b);
  if (body_layer_) {
    auto layer = abpn_smoothing::layer_rows(*body_layer_, w, h, a, b);
    if (!layer) return layer.error();
    auto mask = body_mask_rows(finish_.body->skin, finish_.body->protect, w, h, a, b);
    if (!mask) return mask.error();
    const FloatMask feather = abpn_smoothing::feather_mask_rows(w, h, a, b);
    if (auto s = abpn_smoothing::blend_body_smoothing_rows(band, *layer, finish_.body->strength, mask->view(),
                                                           feather.view());
        !s)
      return s.error();
  }
  if (clarity) {
    const FloatMask wide = finish_.skin_mask->rows(a, b);
    auto sharpened = luma_unsharp::sharpen_luma_in_mask(band, wide.view(), finish_.skin_clarity);
    if (!sharpened) return sharpened.error();
    band = std::move(*sharpened);
    band.data.erase(band.data.begin() + std::ptrdiff_t(std::size_t(last - a) * w * 3), band.data.end());
    band.data.erase(band.data.begin(), band.data.begin() + std::ptrdiff_t(std::size_t(first - a) * w * 3));
    band.height = last - first;
  }
  return band;
}

Result<WorkingRgb> BandedRun::whitened_rows(uint32_t first, uint32_t last) const {
  auto smoothed = smoothed_rows(first, last);
  if (!smoothed) return smoothed.error();
  WorkingRgb band = std::move(*smoothed);
  if (!finish_.skin_mask) return band;
  const FloatMask mask = finish_.skin_mask->rows(first, last);
  if (finish_.skin.brightness > 0.0f) {
    skin_adjustment::lift_skin_rows(band, mask.values, finish_.skin.brightness);
    if (glow_) {
      const FloatMask glow =
          skin_adjustment::resize_mask_bilinear_rows(*glow_, 0, glow_->rows, photo_.height, photo_.width, first, last);
      skin_adjustment::glow_skin_rows(band, glow.values, finish_.skin.brightness);
    }
  }
  skin_adjustment::whiten_skin_rows(band, mask.values, finish_.skin);
  return band;
}

Result<FloatMask> BandedRun::unify_mask_rows(uint32_t first, uint32_t last) const {
  const auto& protect = finish_.body ? finish_.body->protect : finish_.unify->protect;
  return body_mask_rows(*finish_.skin_mask, protect, photo_.width, photo_.height, first, last);
}

template <typename Use>
Status BandedRun::each_unify_band(Use&& use) const {
  for (uint32_t a = 0; a < photo_.height; a += finish_.band_rows) {
    const uint32_t b = std::min(photo_.height, a + finish_.band_rows);
    auto band = whitened_rows(a, b);
    if (!band) return band.error();
    auto mask = unify_mask_rows(a, b);
    if (!mask) return mask.error();
    use(*band, *mask);
  }
  return ok_status();
}

Status BandedRun::prepare_unify() {
  if (!finish_.unify || !finish_.skin_mask || finish_.unify->degree < kUnifyFloor) return ok_status();
  const uint32_t h = photo_.height;
  const auto face = skin_adjustment::measure_face_reference_in_windows(
      finish_.unify->faces, photo_.width, h, [this](const models::ImageRect& r) {
        return staged_window(r.y0, r.x0, r.x1 + 1 - r.x0, r.y1 + 1 - r.y0, true);
      });
  skin_adjustment::LumaHistogram body;
  bool any = false;
  const Status gathered = each_unify_band([&](WorkingRgb& band, const FloatMask& mask) {
    any = any || std::any_of(mask.values.begin(), mask.values.end(), [](float v) { return v > 0.0f; });
    skin_adjustment::add_body_histogram(band, mask.values, body);
  });
  if (!gathered) return gathered;
  if (!any || body.count == 0) return ok_status();
  Unify unify{skin_adjustment::level_target(body, face, finish_.unify->degree), 0.0f, face.has_value()};
  if (face) {
    unify.hue = face->hue;
  } else {
    // The levelled body's own mean hue.
    working_rgb::MaskedHueSum hues;
    const Status summed = each_unify_band([&](WorkingRgb& band, const FloatMask& mask) {
      skin_adjustment::level_body_rows(band, mask.values, unify.level, false);
      hues.add_rows(band, mask.view(), unify.level.body_median);
    });
    if (!summed) return summed;
    unify.hue = hues.mean();
  }
  unify_ = unify;
  return ok_status();
}

Result<WorkingRgb> BandedRun::staged_rows(uint32_t first, uint32_t last) const {
  auto whitened = whitened_rows(first, last);
  if (!whitened) return whitened.error();
  WorkingRgb band = std::move(*whitened);
  if (finish_.skin_mask) {
    if (unify_) {
      auto body = unify_mask_rows(first, last);
      if (!body) return body.error();
      skin_adjustment::level_body_rows(band, body->values, unify_->level, unify_->face);
      skin_adjustment::unify_hue_rows(band, body->values, unify_->level, unify_->hue, finish_.unify->degree);
    }
    const FloatMask mask = finish_.skin_mask->rows(first, last);
    skin_adjustment::white_balance_skin_rows(band, mask.values, finish_.skin);
    if (const auto& preset = finish_.preset)
      pipeline::apply_preset_rows(band, mask.values, preset->index, preset->degree, preset->temperature, preset->tint);
  }
  if (teeth_patch_) teeth_patch_->paste(band.data, band.width, first, band.height);
  for (const face_inference::EyePatch& patch : eye_patches_) face_inference::paste_eye_patch(band, first, 0, patch);
  return band;
}

Result<std::vector<float>> BandedRun::tone_luminance_rows(uint32_t first, uint32_t last) const {
  std::vector<float> lum = color_grading::new_buffer<float>(std::size_t(last - first) * photo_.width);
  for (uint32_t a = first; a < last; a += finish_.band_rows) {
    const uint32_t b = std::min(last, a + finish_.band_rows);
    auto band = staged_rows(a, b);
    if (!band) return band.error();
    const std::vector<float> part = color_grading::band_tone_luminance(*band, finish_.colour);
    std::copy(part.begin(), part.end(), lum.begin() + std::ptrdiff_t(std::size_t(a - first) * photo_.width));
  }
  return lum;
}

Result<float> BandedRun::luminance_scale() const {
  const std::size_t w = photo_.width, n = w * photo_.height;
  const std::size_t stride = color_grading::luminance_sample_stride(n);
  std::vector<float> samples;
  samples.reserve((n - 1) / stride + 1);
  for (uint32_t a = 0; a < photo_.height; a += finish_.band_rows) {
    const uint32_t b = std::min(photo_.height, a + finish_.band_rows);
    auto lum = tone_luminance_rows(a, b);
    if (!lum) return lum.error();
    const std::size_t start = a * w, end = b * w;
    for (std::size_t i = (start + stride - 1) / stride * stride; i < end; i += stride)
      samples.push_back((*lum)[i - start]);
  }
  return color_grading::normalising_scale_of_samples(std::move(samples));
}

}  // namespace

Result<Rgb8Image> run_banded_finish(Rgb8Image photo, const BandedFinish& finish) {
  const Clock::time_point t0 = Clock::now();
  const uint32_t w = photo.width, h = photo.height;
  if (w == 0 || h == 0 || finish.band_rows == 0) return photo;
  const uint32_t halo = color_grading::band_halo_rows(finish.colour, w, h);
  const uint32_t luminance_halo = color_grading::band_luminance_halo_rows(finish.colour, w, h);
  BandedRun run(photo, finish);
  if (auto body = run.prepare_body(); !body) return body.error();
  if (auto glow = run.prepare_glow(); !glow) return glow.error();
  if (auto unify = run.prepare_unify(); !unify) return unify.error();
  if (auto teeth = run.prepare_teeth(); !teeth) return teeth.error();
  if (auto eyes = run.prepare_eyes(); !eyes) return eyes.error();
  float scale = 1.0f;
  if (luminance_halo) {
    auto s = run.luminance_scale();
    if (!s) return s.error();
    scale = *s;
  }
  const uint32_t radius = color_grading::luminance_smoothing_radius(w, h);
  const std::size_t row = std::size_t(w) * 3;
  // Finished rows pending_first … wait here until no later band reads
  // the photo's rows under them.
  std::vector<uint8_t> pending;
  uint32_t pending_first = 0, bands = 0;
  // The normalised luminance of rows window_first … window_last: a band's
  // wide rows overlap the last band's, which are kept instead of made again.
  std::vector<float> window;
  uint32_t window_first = 0, window_last = 0;
  if (luminance_halo)
    window.reserve(std::size_t(std::min<uint64_t>(h, uint64_t(finish.band_rows) + 2 * (halo + luminance_halo))) * w);
  for (uint32_t y0 = 0; y0 < h; y0 += finish.band_rows, ++bands) {
    const uint32_t y1 = std::min(h, y0 + finish.band_rows);
    const uint32_t a1 = y0 - std::min(y0, halo), b1 = std::min(h, y1 + halo);
    std::vector<float> smooth;
    if (luminance_halo) {
      const uint32_t a2 = a1 - std::min(a1, luminance_halo), b2 = std::min(h, b1 + luminance_halo);
      const uint32_t kept_first = std::min(std::max(a2, window_first), window_last);
      window.erase(window.begin(), window.begin() + std::ptrdiff_t(std::size_t(kept_first - window_first) * w));
      const uint32_t fresh = std::max(a2, window_last);
      if (fresh < b2) {
        auto lum = run.tone_luminance_rows(fresh, b2);
        if (!lum) return lum.error();
        color_grading::normalise_luminance(*lum, scale);
        window.insert(window.end(), lum->begin(), lum->end());
      }
      window_first = a2;
      window_last = b2;
      std::vector<float> wide = color_grading::smooth_normalised_band(window, w, b2 - a2, radius);
      if (wide.size() != std::size_t(b2 - a2) * w) return make_error("分带调色: 亮度平滑失败");
      smooth.assign(wide.begin() + std::ptrdiff_t(std::size_t(a1 - a2) * w),
                    wide.begin() + std::ptrdiff_t(std::size_t(b1 - a2) * w));
    }
    auto staged = run.staged_rows(a1, b1);
    if (!staged) return staged.error();
    auto graded = color_grading::grade_band(std::move(*staged), finish.colour, color_grading::GradeBand{w, h, a1, smooth});
    if (!graded) return graded.error();
    color_grading::free_buffer(smooth);
    // Only the rows between the halos are the whole frame's.
    graded->data.erase(graded->data.begin() + std::ptrdiff_t(std::size_t(y1 - a1) * w * 3), graded->data.end());
    graded->data.erase(graded->data.begin(), graded->data.begin() + std::ptrdiff_t(std::size_t(y0 - a1) * w * 3));
    graded->height = y1 - y0;
    const Rgb8Image done = working_rgb::to_srgb8(*graded);
    pending.insert(pending.end(), done.data.begin(), done.data.end());
    const uint32_t next_read = y1 < h ? y1 - std::min(y1, halo + luminance_halo) : h;
    if (next_read > pending_first) {
      const std::size_t bytes = std::size_t(next_read - pending_first) * row;
      std::copy_n(pending.begin(), bytes, photo.data.begin() + std::ptrdiff_t(pending_first * row));
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(bytes));
      pending_first = next_read;
    }
  }
  ZV_LOG_INFO(kServiceTarget, "[export/banded] 分带完成: " + std::to_string(bands) + " 带 × " +
                                  std::to_string(finish.band_rows) + " 行，光晕 " + std::to_string(halo) + "+" +
                                  std::to_string(luminance_halo) + " 行，" + ms_since(t0) + " ms");
  return photo;
}

}  // namespace zv::retouch_export
