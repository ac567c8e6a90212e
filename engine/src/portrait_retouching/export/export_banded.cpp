#include "portrait_retouching/export/export_banded.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "common/image/pixel_runs.hpp"
#include "common/image/working_rgb.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"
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
Result<FloatMask> body_mask_rows(const pipeline::MaskRowsOf& skin_rows, const pipeline::MaskRowsOf* protect_rows,
                                 uint32_t w, uint32_t h, uint32_t first, uint32_t last) {
  const uint32_t a = first - std::min(first, kBodyMaskHalo), b = std::min(h, last + kBodyMaskHalo);
  const FloatMask skin = skin_rows(a, b);
  std::optional<FloatMask> protect;
  if (protect_rows) protect = (*protect_rows)(a, b);
  auto clean = mask_utils::clean_soft_mask(protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt,
                                           skin.view());
  if (!clean) return clean.error();
  FloatMask out(last - first, w);
  std::copy_n(clean->values.begin() + std::ptrdiff_t(std::size_t(first - a) * w), out.values.size(),
              out.values.begin());
  return out;
}

// The same from the unwarped masks, as stage A reads them.
Result<FloatMask> body_mask_rows(const mask_utils::ImageSizeMaskRows& skin_rows,
                                 const std::optional<mask_utils::FaceProtectPatch>& protect_patch, uint32_t w,
                                 uint32_t h, uint32_t first, uint32_t last) {
  const pipeline::MaskRowsOf skin = [&](uint32_t a, uint32_t b) { return skin_rows.rows(a, b); };
  const pipeline::MaskRowsOf protect = [&](uint32_t a, uint32_t b) { return protect_patch->rows(a, b); };
  return body_mask_rows(skin, protect_patch ? &protect : nullptr, w, h, first, last);
}

class BandedRun {
 public:
  BandedRun(const Rgb8Image& photo, const BandedFinish& finish) : photo_(photo), finish_(finish) {}

  // Whether the body mask holds anything, and the body smoothing's layer,
  // from the whole stage-A image reduced band by band; none when the body
  // mask is empty or no model is loaded.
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

  // The whole frame's quantities the colour grading's bands read, each
  // gathered in a pass over the bands: dehaze's airlight and the median
  // scale the whole frame's luminance smoothing would take (its samples
  // are every stride-th pixel of the frame's luminance).
  Status prepare_colour();

  // The normalised luminance of rows first … last − 1, kept across the
  // bands of one pass: a band's wide rows overlap the last band's.
  struct LuminanceWindow {
    std::vector<float> values;
    uint32_t first = 0, last = 0;
  };
  // The finished rows y0 … y1 − 1 of the colour grading; with
  // `largest_edge`, only their largest defringing edge, kept there when
  // larger; with `hold`, before the defringing, its pixels held there.
  Result<WorkingRgb> graded_rows(uint32_t y0, uint32_t y1, LuminanceWindow& window, float* largest_edge = nullptr,
                                 color_grading::DefringeHold* hold = nullptr) const;
  // The largest defringing edge of the rows from `first` on, measured band
  // by band; it becomes the one later bands defringe with.
  Result<float> largest_edge_from(uint32_t first);
  void set_largest_edge(float largest) { largest_edge_ = largest; }
  float largest_edge() const { return largest_edge_; }
  // The first photo row the band of rows y0 … y1 − 1 reads.
  uint32_t first_read_row(uint32_t y0, uint32_t y1) const;

  // The photo's rows that staged rows first … last − 1 read.
  pipeline::RowSpan photo_rows(uint32_t first, uint32_t last) const;

 private:
  Result<float> luminance_scale() const;
  // The photo's rows in the working space with the faces' crops over them.
  Result<WorkingRgb> stage_a_rows(uint32_t first, uint32_t last) const;
  // Those rows with the body's blemishes removed.
  Result<WorkingRgb> blemish_free_rows(uint32_t first, uint32_t last, const FloatMask* mask = nullptr) const;
  // Those rows with the body smoothing: stage A's result.
  Result<WorkingRgb> stage_a_done_rows(uint32_t first, uint32_t last) const;
  // Stage A's rows through the warp stage.
  Result<WorkingRgb> warped_rows(uint32_t first, uint32_t last) const;
  // The skin mask's rows as the skin stage reads them (following the warp's fields).
  FloatMask skin_rows(uint32_t first, uint32_t last) const;
  // The rows the skin clarity reads for rows first … last − 1: its two
  // rounds of radius-2 means read four rows past the band's.
  pipeline::RowSpan clarity_rows(uint32_t first, uint32_t last) const;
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
  bool body_mask_any_ = false;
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
  float airlight_ = 1.0f;
  float scale_ = 1.0f;
  float largest_edge_ = 0.0f;
};

Result<WorkingRgb> BandedRun::stage_a_rows(uint32_t first, uint32_t last) const {
  const std::size_t row = std::size_t(photo_.width) * 3;
  WorkingRgb band;
  if (finish_.raw) {
    band = WorkingRgb{std::vector<float>(std::size_t(last - first) * row), photo_.width, last - first};
    if (auto read = image_utils::raw_samples_to_working(*finish_.raw, first, last, band.data.data()); !read)
      return make_error("分带导出: " + read.message());
  } else {
    Rgb8Image rows{photo_.width, last - first,
                   std::vector<uint8_t>(photo_.data.begin() + std::ptrdiff_t(first * row),
                                        photo_.data.begin() + std::ptrdiff_t(last * row))};
    band = working_rgb::from_srgb8(rows);
    color_grading::free_buffer(rows.data);
  }
  for (const pipeline::FacePatch& patch : finish_.patches) pipeline::paste_face_patch(band, first, patch);
  return band;
}

Status BandedRun::prepare_body() {
  if (!finish_.body) return ok_status();
  const BandedBody& body = *finish_.body;
  const uint32_t w = photo_.width, h = photo_.height;
  if (!body.model && !body.blemishes) return ok_status();
  // As on the whole image, an empty mask leaves both steps out.
  for (uint32_t a = 0; a < h && !body_mask_any_; a += finish_.band_rows) {
    auto mask = body_mask_rows(body.skin, body.protect, w, h, a, std::min(h, a + finish_.band_rows));
    if (!mask) return mask.error();
    body_mask_any_ = std::any_of(mask->values.begin(), mask->values.end(), [](float v) { return v > kBodyMaskFloor; });
  }
  if (!body_mask_any_) return ok_status();
  if (body.blemishes) ZV_LOG_INFO(pipeline::kPipelineTarget, "[A] 身体祛瑕疵逐带混合");
  if (!body.model) return ok_status();
  const auto [fx, fy] = abpn_smoothing::box_factors(w, h);
  const bool reduce = fx >= 2 || fy >= 2;
  const uint32_t step = reduce ? std::max(fy, finish_.band_rows / fy * fy) : finish_.band_rows;
  Rgb8Image gathered{reduce ? std::max<uint32_t>(w / fx, 1) : w, 0, {}};
  for (uint32_t a = 0; a < h; a += step) {
    const uint32_t b = std::min(h, a + step);
    // The layer is made from the blemish-free rows, as on the whole image.
    auto rows = blemish_free_rows(a, b);
    if (!rows) return rows.error();
    const Rgb8Image eight = working_rgb::to_srgb8(*rows);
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
    const FloatMask mask = skin_rows(a, last);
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

Result<WorkingRgb> BandedRun::blemish_free_rows(uint32_t first, uint32_t last, const FloatMask* mask) const {
  auto staged = stage_a_rows(first, last);
  if (!staged || !body_mask_any_ || !finish_.body->blemishes) return staged;
  WorkingRgb band = std::move(*staged);
  std::optional<FloatMask> own;
  if (!mask) {
    auto made = body_mask_rows(finish_.body->skin, finish_.body->protect, photo_.width, photo_.height, first, last);
    if (!made) return made.error();
    own = std::move(*made);
    mask = &*own;
  }
  if (auto s = finish_.body->blemishes->blend_rows(band, first, mask->view(), finish_.body->blemish_strength); !s)
    return make_error("分带导出: " + s.message());
  return band;
}

Result<WorkingRgb> BandedRun::stage_a_done_rows(uint32_t first, uint32_t last) const {
  const uint32_t w = photo_.width, h = photo_.height;
  std::optional<FloatMask> mask;
  if (body_mask_any_ && (body_layer_ || finish_.body->blemishes)) {
    auto made = body_mask_rows(finish_.body->skin, finish_.body->protect, w, h, first, last);
    if (!made) return made.error();
    mask = std::move(*made);
  }
  auto staged = blemish_free_rows(first, last, mask ? &*mask : nullptr);
  if (!staged) return staged.error();
  WorkingRgb band = std::move(*staged);
  if (body_layer_) {
    auto layer = abpn_smoothing::layer_rows(*body_layer_, w, h, first, last);
    if (!layer) return layer.error();
    const FloatMask feather = abpn_smoothing::feather_mask_rows(w, h, first, last);
    if (auto s = abpn_smoothing::blend_body_smoothing_rows(band, *layer, finish_.body->strength, mask->view(),
                                                           feather.view());
        !s)
      return s.error();
  }
  return band;
}

Result<WorkingRgb> BandedRun::warped_rows(uint32_t first, uint32_t last) const {
  if (!finish_.warp || finish_.warp->empty()) return stage_a_done_rows(first, last);
  return finish_.warp->rows(first, last, [this](uint32_t a, uint32_t b) { return stage_a_done_rows(a, b); });
}

FloatMask BandedRun::skin_rows(uint32_t first, uint32_t last) const {
  if (!finish_.warp) return finish_.skin_mask->rows(first, last);
  return finish_.warp->mask_rows(first, last,
                                 [this](uint32_t a, uint32_t b) { return finish_.skin_mask->rows(a, b); });
}

pipeline::RowSpan BandedRun::clarity_rows(uint32_t first, uint32_t last) const {
  if (!(finish_.skin_clarity > kSkinClarityFloor && finish_.skin_mask)) return {first, last};
  return {first - std::min(first, kSkinClarityHalo), std::min(photo_.height, last + kSkinClarityHalo)};
}

Result<WorkingRgb> BandedRun::smoothed_rows(uint32_t first, uint32_t last) const {
  const uint32_t w = photo_.width;
  const bool clarity = finish_.skin_clarity > kSkinClarityFloor && finish_.skin_mask;
  const auto [a, b] = clarity_rows(first, last);
  auto warped = warped_rows(a, b);
  if (!warped) return warped.error();
  WorkingRgb band = std::move(*warped);
  if (clarity) {
    const FloatMask wide = skin_rows(a, b);
    auto sharpened = luma_unsharp::sharpen_luma_in_mask(band, wide.view(), finish_.skin_clarity);
    if (!sharpened) return sharpened.error();
    band = std::move(*sharpened);
    band.data.erase(band.data.begin() + std::ptrdiff_t(std::size_t(last - a) * w * 3), band.data.end());
    band.data.erase(band.data.begin(), band.data.begin() + std::ptrdiff_t(std::size_t(first - a) * w * 3));
    band.height = last - first;
  }
  return band;
}

pipeline::RowSpan BandedRun::photo_rows(uint32_t first, uint32_t last) const {
  const pipeline::RowSpan rows = clarity_rows(first, last);
  if (!finish_.warp || finish_.warp->empty()) return rows;
  return finish_.warp->reads(rows.first, rows.last);
}

Result<WorkingRgb> BandedRun::whitened_rows(uint32_t first, uint32_t last) const {
  auto smoothed = smoothed_rows(first, last);
  if (!smoothed) return smoothed.error();
  WorkingRgb band = std::move(*smoothed);
  if (!finish_.skin_mask) return band;
  const FloatMask mask = skin_rows(first, last);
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
  const pipeline::MaskRowsOf skin = [this](uint32_t a, uint32_t b) { return skin_rows(a, b); };
  // The protect mask follows the warp's fields as the skin mask does.
  const pipeline::MaskRowsOf warped_protect = [&](uint32_t a, uint32_t b) {
    const pipeline::MaskRowsOf rows = [&](uint32_t c, uint32_t d) { return protect->rows(c, d); };
    return finish_.warp ? finish_.warp->mask_rows(a, b, rows) : rows(a, b);
  };
  return body_mask_rows(skin, protect ? &warped_protect : nullptr, photo_.width, photo_.height, first, last);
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
  // The faces' masks follow their own fields, as on the whole image. One
  // face's window at a time, before any band is graded: it takes the room
  // the grading's planes take later.
  std::function<MaskWindow(std::size_t, MaskWindow)> reshape;
  if (finish_.warp && finish_.warp->reshapes_masks())
    reshape = [this](std::size_t i, MaskWindow m) { return finish_.warp->face_mask_window(i, std::move(m)); };
  const auto face = skin_adjustment::measure_face_reference_in_windows(
      finish_.unify->faces, photo_.width, h,
      [this](const models::ImageRect& r) {
        return staged_window(r.y0, r.x0, r.x1 + 1 - r.x0, r.y1 + 1 - r.y0, true);
      },
      reshape);
  ZV_LOG_INFO(pipeline::kPipelineTarget, skin_adjustment::face_reference_text(face));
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
    const FloatMask mask = skin_rows(first, last);
    skin_adjustment::white_balance_skin_rows(band, mask.values, finish_.skin);
    if (const auto& preset = finish_.preset)
      pipeline::apply_preset_rows(band, mask.values, preset->index, preset->degree, preset->temperature, preset->tint);
  }
  if (teeth_patch_) teeth_patch_->paste(band.data, band.width, first, band.height);
  for (const face_inference::EyePatch& patch : eye_patches_) face_inference::paste_eye_patch(band, first, 0, patch);
  return band;
}

Result<std::vector<float>> BandedRun::tone_luminance_rows(uint32_t first, uint32_t last) const {
  const uint32_t h = photo_.height;
  const uint32_t read = color_grading::band_luminance_read_rows(finish_.colour);
  std::vector<float> lum = color_grading::new_buffer<float>(std::size_t(last - first) * photo_.width);
  for (uint32_t a = first; a < last; a += finish_.band_rows) {
    const uint32_t b = std::min(last, a + finish_.band_rows);
    const uint32_t ra = a - std::min(a, read), rb = std::min(h, b + read);
    auto band = staged_rows(ra, rb);
    if (!band) return band.error();
    const std::vector<float> part = color_grading::band_tone_luminance(*band, finish_.colour, airlight_);
    std::copy_n(part.begin() + std::ptrdiff_t(std::size_t(a - ra) * photo_.width), std::size_t(b - a) * photo_.width,
                lum.begin() + std::ptrdiff_t(std::size_t(a - first) * photo_.width));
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

Status BandedRun::prepare_colour() {
  const uint32_t w = photo_.width, h = photo_.height;
  Clock::time_point t0 = Clock::now();
  if (color_grading::band_needs_airlight(finish_.colour)) {
    color_grading::AirlightSample sample(w, h);
    for (uint32_t a = 0; a < h; a += finish_.band_rows) {
      auto band = staged_rows(a, std::min(h, a + finish_.band_rows));
      if (!band) return band.error();
      sample.add_rows(*band, a);
    }
    airlight_ = sample.airlight(finish_.colour);
    ZV_LOG_INFO(kServiceTarget, "[export/banded] 去雾大气光 " + std::to_string(airlight_) + "，" + ms_since(t0) + " ms");
    t0 = Clock::now();
  }
  if (color_grading::band_luminance_halo_rows(finish_.colour, w, h)) {
    auto s = luminance_scale();
    if (!s) return s.error();
    scale_ = *s;
    ZV_LOG_INFO(kServiceTarget, "[export/banded] 阴影高光亮度比例 " + ms_since(t0) + " ms");
  }
  return ok_status();
}

Result<float> BandedRun::largest_edge_from(uint32_t first) {
  const Clock::time_point t0 = Clock::now();
  const uint32_t h = photo_.height;
  LuminanceWindow window;
  float largest = 0.0f;
  for (uint32_t y0 = first; y0 < h; y0 += finish_.band_rows)
    if (auto band = graded_rows(y0, std::min(h, y0 + finish_.band_rows), window, &largest); !band) return band.error();
  ZV_LOG_INFO(kServiceTarget, "[export/banded] 去色边待定像素过多，自第 " + std::to_string(first) + " 行起先量最强边缘 " +
                                  ms_since(t0) + " ms");
  return largest;
}

uint32_t BandedRun::first_read_row(uint32_t y0, uint32_t y1) const {
  const uint32_t w = photo_.width, h = photo_.height;
  const color_grading::RowSpan in = color_grading::band_input_rows(finish_.colour, w, h, {y0, y1});
  const uint32_t luminance = color_grading::band_luminance_halo_rows(finish_.colour, w, h)
                                 ? color_grading::band_luminance_halo_rows(finish_.colour, w, h) +
                                       color_grading::band_luminance_read_rows(finish_.colour)
                                 : 0;
  // The skin clarity's means and the warp's fields read photo rows past the staged ones.
  return photo_rows(in.first - std::min(in.first, luminance), std::min(h, in.last + luminance)).first;
}

Result<WorkingRgb> BandedRun::graded_rows(uint32_t y0, uint32_t y1, LuminanceWindow& window, float* largest_edge,
                                          color_grading::DefringeHold* hold) const {
  const uint32_t w = photo_.width, h = photo_.height;
  const uint32_t luminance_halo = color_grading::band_luminance_halo_rows(finish_.colour, w, h);
  const color_grading::RowSpan in = color_grading::band_input_rows(finish_.colour, w, h, {y0, y1});
  const uint32_t a1 = in.first, b1 = in.last;
  std::vector<float> smooth;
  if (luminance_halo) {
    const uint32_t a2 = a1 - std::min(a1, luminance_halo), b2 = std::min(h, b1 + luminance_halo);
    if (a2 < window.first) window = {};
    const uint32_t kept_first = std::min(std::max(a2, window.first), window.last);
    window.values.erase(window.values.begin(),
                        window.values.begin() + std::ptrdiff_t(std::size_t(kept_first - window.first) * w));
    const uint32_t fresh = std::max(a2, window.last);
    // Exactly the rows it will hold: growing by doubling would hold more.
    window.values.reserve(std::size_t(b2 - a2) * w);
    if (fresh < b2) {
      auto lum = tone_luminance_rows(fresh, b2);
      if (!lum) return lum.error();
      color_grading::normalise_luminance(*lum, scale_);
      window.values.insert(window.values.end(), lum->begin(), lum->end());
    }
    window.first = a2;
    window.last = b2;
    const uint32_t radius = color_grading::luminance_smoothing_radius(w, h);
    std::vector<float> wide = color_grading::smooth_normalised_band(window.values, w, b2 - a2, radius);
    if (wide.size() != std::size_t(b2 - a2) * w) return make_error("分带调色: 亮度平滑失败");
    smooth.assign(wide.begin() + std::ptrdiff_t(std::size_t(a1 - a2) * w),
                  wide.begin() + std::ptrdiff_t(std::size_t(b1 - a2) * w));
  }
  auto staged = staged_rows(a1, b1);
  if (!staged) return staged.error();
  const color_grading::GradeBand context{w, h, a1, smooth, airlight_, {y0, y1}, largest_edge_, hold};
  if (largest_edge) {
    auto edge = color_grading::band_largest_edge(std::move(*staged), finish_.colour, context);
    if (!edge) return edge.error();
    *largest_edge = std::max(*largest_edge, *edge);
    return WorkingRgb{};
  }
  return color_grading::grade_band(std::move(*staged), finish_.colour, context);
}

}  // namespace

Result<Rgb8Image> run_banded_finish(Rgb8Image photo, const BandedFinish& finish) {
  const Clock::time_point t0 = Clock::now();
  const uint32_t w = photo.width, h = photo.height;
  if (w == 0 || h == 0 || finish.band_rows == 0) return photo;
  const std::size_t row = std::size_t(w) * 3;
  // A RAW's bands and the passes before them read its samples, never the
  // photo: the photo's bytes go now, the finished rows take their place as
  // the bands pass, and the samples no later band reads are given back, so
  // the two together never hold more than the samples alone.
  const bool from_raw = finish.raw.has_value();
  if (from_raw) {
    color_grading::free_buffer(photo.data);
    photo.data.reserve(std::size_t(h) * row);
  }
  BandedRun run(photo, finish);
  if (auto body = run.prepare_body(); !body) return body.error();
  if (auto glow = run.prepare_glow(); !glow) return glow.error();
  if (auto unify = run.prepare_unify(); !unify) return unify.error();
  if (auto teeth = run.prepare_teeth(); !teeth) return teeth.error();
  if (auto eyes = run.prepare_eyes(); !eyes) return eyes.error();
  if (auto colour = run.prepare_colour(); !colour) return colour.error();
  // Finished rows pending_first … wait here until no later band reads
  // the photo's rows under them.
  std::vector<uint8_t> pending;
  uint32_t pending_first = 0, bands = 0;
  BandedRun::LuminanceWindow window;
  // The defringing's largest edge is known only after the last band: its
  // pixels wait in the hold, unless they are too many; then the bands left
  // are measured first and defringed as they are graded.
  const color_grading::DefringePrepared fringe =
      color_grading::prepare_defringe(finish.colour.lens_defringe_purple, finish.colour.lens_defringe_green);
  std::optional<color_grading::DefringeHold> hold;
  if (color_grading::band_needs_largest_edge(finish.colour))
    hold.emplace(fringe, finish.defringe_hold_pixels);
  bool holding = hold.has_value();
  // The lowest photo row any band from the i-th on reads: the lens stage's
  // and the warp's bands may read rows far from their own, above or below.
  std::vector<uint32_t> read_from;
  for (uint32_t y0 = 0; y0 < h; y0 += finish.band_rows)
    read_from.push_back(run.first_read_row(y0, std::min(h, y0 + finish.band_rows)));
  read_from.push_back(h);
  for (std::size_t i = read_from.size() - 1; i-- > 0;) read_from[i] = std::min(read_from[i], read_from[i + 1]);
  for (uint32_t y0 = 0; y0 < h; y0 += finish.band_rows, ++bands) {
    const uint32_t y1 = std::min(h, y0 + finish.band_rows);
    auto graded = run.graded_rows(y0, y1, window, nullptr, holding ? &*hold : nullptr);
    if (!graded) return graded.error();
    if (holding && hold->overflowed()) {
      holding = false;
      graded = make_error("released");  // its rows go before the bands left are measured
      auto rest = run.largest_edge_from(y0);
      if (!rest) return rest.error();
      run.set_largest_edge(std::max(hold->largest(), *rest));
      window = {};
      graded = run.graded_rows(y0, y1, window);
      if (!graded) return graded.error();
    }
    const Rgb8Image done = working_rgb::to_srgb8(*graded);
    pending.insert(pending.end(), done.data.begin(), done.data.end());
    const uint32_t next_read = std::min(y1, read_from[bands + 1]);
    if (next_read > pending_first) {
      const std::size_t bytes = std::size_t(next_read - pending_first) * row;
      if (from_raw)
        photo.data.insert(photo.data.end(), pending.begin(), pending.begin() + std::ptrdiff_t(bytes));
      else
        std::copy_n(pending.begin(), bytes, photo.data.begin() + std::ptrdiff_t(pending_first * row));
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(bytes));
      pending_first = next_read;
    }
    if (from_raw) image_utils::release_raw_rows_before(*finish.raw, read_from[bands + 1]);
  }
  if (photo.data.size() != std::size_t(h) * row) return make_error("分带导出: 结果行数不全");
  if (hold) {
    // The pixels held (from the bands before any overflow) with the
    // frame's largest edge: the one later bands took, or the last seen.
    const float largest = holding ? hold->largest() : run.largest_edge();
    const Rgb8Image held = working_rgb::to_srgb8(hold->finish(largest));
    for (std::size_t i = 0; i < hold->pixels().size(); ++i)
      std::copy_n(held.data.begin() + std::ptrdiff_t(3 * i), 3,
                  photo.data.begin() + std::ptrdiff_t(3 * hold->pixels()[i]));
    ZV_LOG_INFO(kServiceTarget, "[export/banded] 去色边逐带待定 " + std::to_string(hold->pixels().size()) + " 像素");
  }
  const uint32_t halo = color_grading::band_halo_rows(finish.colour, w, h);
  const uint32_t luminance_halo = color_grading::band_luminance_halo_rows(finish.colour, w, h);
  ZV_LOG_INFO(kServiceTarget, "[export/banded] 分带完成: " + std::to_string(bands) + " 带 × " +
                                  std::to_string(finish.band_rows) + " 行，光晕 " + std::to_string(halo) + "+" +
                                  std::to_string(luminance_halo) + " 行，" + ms_since(t0) + " ms");
  return photo;
}

}  // namespace zv::retouch_export
