/*
 * Runs the first retouching stage over a float RGB image: face crops are blemish-blended, smoothed
 * and neutral-greyed, then pasted, and after them the body is treated through a soft skin mask.
 * run_stage_a returns the whole image, while run_stage_a_face_patches hands out the finished crops
 * for paste_face_patch to lay into bands of rows. RetouchState keeps smoothing layers between
 * calls, together with the blemish degrees that decide whether they may be reused. A preview reads
 * ready-made face entries and leaves its base intact; an export builds entries from the 8-bit
 * source, moves the base out and drops the source once every record exists.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/masks/skin_row_ops.hpp"
#include "portrait_retouching/masks/soft_mask_clean.hpp"
#include "portrait_retouching/pipeline/neutral_gray.hpp"
#include "portrait_retouching/pipeline/skin_masks.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/skin/portrait_smoothing.hpp"

namespace zv::pipeline {

namespace {

using retouch_preview::FaceCacheEntry;
using retouch_preview::RetouchState;
using Params = bridge::PortraitRetouchParams;
using Clock = std::chrono::steady_clock;

// Neutral grey runs only above this degree. The entry points and finished_face share the gate, so
// they agree on whether the step counts as work.
constexpr float kNeutralGrayGate = 0.00001f;
constexpr uint32_t kNeutralGrayBlur = 11;

void log_a(const std::string& text) { ZV_LOG_INFO(kPipelineTarget, "[A] " + text); }

// Exact comparison: a NaN never matches, so it always counts as changed.
bool same_degree(float cached, float now) { return cached == now; }

// a·F + (1 − a)·C per channel.
void blend_into(WorkingRgb& image, const WorkingRgb& other, float a) {
  // `other` is indexed with image's width and height, so both must have the same size. With a =
  // 0.25, F = 0.8 and C = 0.4 a channel becomes 0.2 + 0.3 = 0.5.
  parallel_rows(image.height, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b * image.width * 3; i < e * image.width * 3; ++i)
      image.data[i] = a * other.data[i] + (1.0f - a) * image.data[i];
  });
}

// Replaces crop only on success; on an error it still holds the pixels it came with.
Status neutral_gray_face(WorkingRgb& crop, const FaceCacheEntry& entry, const bridge::FaceParsingData& parsing,
                         float degree) {
  // The region is in photo pixels: the entry gives the corner and the crop the size, so the
  // parsing is read exactly where the crop lies.
  const portrait_retouching::FaceRegion region{entry.crop_left, entry.crop_top, crop.width, crop.height};
  FloatMask raw(crop.height, crop.width);
  raw.values = portrait_retouching::parsing_skin_mask_rows(region, parsing);
  if (raw.values.size() != raw.rows * raw.cols) return make_error("neutral gray mask 尺寸与 ROI 不一致");
  // The blur softens the mask's edge, so the effect fades out instead of ending in a visible line.
  const FloatMask blurred = mask_utils::box_blur_3pass(raw, kNeutralGrayBlur);
  auto out = neutral_gray_skin(crop, blurred, degree);
  if (!out) return out.error();
  crop = std::move(*out);
  return ok_status();
}

// Clips at the right and bottom borders. A 20-wide crop at left = 30 in a 40-wide image copies
// min(20, 10) = 10 columns per row, while the source still advances by the full crop width.
void paste(WorkingRgb& image, const WorkingRgb& crop, uint32_t top, uint32_t left) {
  // Comes before the subtractions below, which are unsigned and would wrap for a corner outside
  // the image.
  if (top >= image.height || left >= image.width) return;
  const std::size_t rows = std::min<std::size_t>(crop.height, image.height - top);
  const std::size_t cols = std::min<std::size_t>(crop.width, image.width - left);
  for (std::size_t r = 0; r < rows; ++r)
    std::copy_n(&crop.data[r * crop.width * 3], cols * 3, &image.data[((top + r) * image.width + left) * 3]);
}

// The steps an export's face entries run: without the blemish search where
// the export asks none.
face_inference::OtherAnalyses export_entry_steps(const RetouchState& state) {
  face_inference::OtherAnalyses steps = face_inference::OtherAnalyses::installed();
  if (!state.export_blemish_search) steps.find_flaws = {};
  return steps;
}

// The entry of face i, built first in export mode; null to skip the face.
const FaceCacheEntry* face_entry(RetouchState& state, std::size_t i) {
  if (!state.export_mode) return i < state.inference.face_entries.size() ? &state.inference.face_entries[i] : nullptr;
  // Growing may move the records, so a pointer returned earlier must not be used after this call.
  // The export loop finishes with each entry before asking for the next.
  if (state.export_face_records.size() < i + 1) state.export_face_records.resize(i + 1);
  auto& slot = state.export_face_records[i];
  // A record already built is reused. Without the source or a matching detection the slot stays
  // empty and the face is skipped.
  if (!slot && state.export_source_rgb && i < state.inference.faces.size())
    slot = face_inference::build_face_entry(*state.export_source_rgb, state.inference.faces[i], export_entry_steps(state));
  return slot ? &*slot : nullptr;
}

// Export mode: the entries not yet built, side by side before the faces'
// steps, as a preview session builds them; each holds a blemish fill of
// its crop.
void build_export_entries(RetouchState& state) {
  if (!state.export_mode || !state.export_source_rgb) return;
  const auto& faces = state.inference.faces;
  if (state.export_face_records.size() < faces.size()) state.export_face_records.resize(faces.size());
  // missing[k] is the face index that wanted[k] came from. With only faces 0 and 2 unbuilt it
  // holds {0, 2}, so built[1] goes to record 2.
  std::vector<std::size_t> missing;
  std::vector<bridge::FaceDetection> wanted;
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (!state.export_face_records[i]) {
      missing.push_back(i);
      wanted.push_back(faces[i]);
    }
  if (missing.size() < 2) return;  // one face: built in its turn
  auto built = face_inference::build_face_entries(*state.export_source_rgb, wanted, export_entry_steps(state));
  for (std::size_t k = 0; k < missing.size(); ++k) state.export_face_records[missing[k]] = std::move(built[k]);
}

// Face i's crop with its blemishes, smoothing and neutral grey done.
Result<WorkingRgb> finished_face(RetouchState& state, const Params& p, std::size_t i, const FaceCacheEntry& entry) {
  // Starts from the entry's decoded crop on each call, so strengths never pile up over repeated
  // renders. With all degrees at zero the crop comes back as decoded.
  WorkingRgb crop = working_rgb::from_srgb8(entry.crop);
  // The weight is capped at 1, so a degree of 2 gives the blemish-free crop wholly. An entry
  // without such a crop passes through unchanged.
  if (p.flawRemovalDegree > 0 && entry.flaw_free_crop) {
    blend_into(crop, working_rgb::from_srgb8(*entry.flaw_free_crop), std::min(1.0f, p.flawRemovalDegree));
    log_a("人脸 " + std::to_string(i + 1) + " 祛瑕疵完成");
  }
  if (p.retouchDegree > 0) {
    const bool has_slot = i < state.face_smoothing_outputs.size();
    if (!has_slot || !state.face_smoothing_outputs[i]) {
      // Without a loaded model an empty slot stays empty, and the face goes on unsmoothed rather
      // than failing.
      if (SlotPtr model = model_registry::portrait_generator_handle()) {
        // The layer is made from the crop after the blemish blend, so it depends on
        // flawRemovalDegree but not on retouchDegree. face_steps relies on this when it decides
        // what to discard.
        auto layer = abpn_smoothing::smooth_with_portrait_generator(*model, working_rgb::to_srgb8(crop));
        if (!layer) return layer.error();
        // Each face writes only its own slot and the vector is not resized here, so faces finished
        // side by side need no lock.
        if (has_slot) state.face_smoothing_outputs[i] = std::move(*layer);
      }
    }
    // The strength enters here and not in the model run, so a new retouchDegree costs only this
    // blend.
    if (has_slot && state.face_smoothing_outputs[i]) {
      auto smoothed =
          abpn_smoothing::apply_smoothing_layer(crop, *state.face_smoothing_outputs[i], p.retouchDegree, std::nullopt);
      if (!smoothed) return smoothed.error();
      crop = std::move(*smoothed);
    }
  }
  // Works on the already smoothed pixels. A face without parsing has no skin mask to be built
  // from, so it skips the step without an error.
  if (p.neutralGraySkinDegree > kNeutralGrayGate && i < state.inference.faces.size() &&
      state.inference.faces[i].faceParsing) {
    if (auto s = neutral_gray_face(crop, entry, *state.inference.faces[i].faceParsing, p.neutralGraySkinDegree); !s)
      return s.error();
    log_a("人脸 " + std::to_string(i + 1) + " 中性灰磨皮完成");
  }
  return crop;
}

// Each face's finished crop goes to `paste(crop, top, left)` in face order.
// A preview's faces are finished side by side: each waits mostly on its own
// smoothing run, and a group photo's runs one after another held the first
// render a third of a second. An export's go one at a time, as its memory
// plan counts them.
template <typename Paste>
Status face_steps(RetouchState& state, const Params& p, Paste&& paste) {
  // Has to run before the loop below, where face_entry then finds the records filled and builds
  // only what is left.
  build_export_entries(state);
  // A changed blemish degree makes every stored layer stale, so all are dropped before any face is
  // finished. Doing it here also keeps this shared write out of the parallel part.
  if (!same_degree(state.cached_face_flaw_degree, p.flawRemovalDegree)) {
    for (auto& layer : state.face_smoothing_outputs) layer.reset();
    state.cached_face_flaw_degree = p.flawRemovalDegree;
  }
  // An export counts detections, since its entries are yet to be built from them; a preview counts
  // the entries it already has.
  const std::size_t n = state.export_mode ? state.inference.faces.size() : state.inference.face_entries.size();
  // In this branch each crop is pasted and released before the next is made, so only one finished
  // float crop is alive at a time.
  if (state.export_mode || n < 2) {
    for (std::size_t i = 0; i < n; ++i) {
      const FaceCacheEntry* entry = face_entry(state, i);
      if (!entry) continue;
      auto crop = finished_face(state, p, i, *entry);
      if (!crop) return crop.error();
      paste(std::move(*crop), entry->crop_top, entry->crop_left);
    }
    return ok_status();
  }
  // One element per face in both vectors, so the parallel parts write to separate places.
  std::vector<std::optional<WorkingRgb>> crops(n);
  std::vector<std::optional<Error>> failed(n);
  parallel_parts_side_by_side(n, n, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const FaceCacheEntry* entry = face_entry(state, i);
      if (!entry) continue;
      if (auto crop = finished_face(state, p, i, *entry)) {
        crops[i] = std::move(*crop);
      } else {
        failed[i] = crop.error();
      }
    }
  });
  // The first failure in face order, as one after another would meet it.
  for (std::size_t i = 0; i < n; ++i)
    if (failed[i]) return *failed[i];
  // Pasting waits until all faces have succeeded and then goes in index order on this thread.
  // Where crops overlap, the later face therefore wins whichever finished first.
  for (std::size_t i = 0; i < n; ++i)
    if (crops[i]) {
      const FaceCacheEntry& entry = state.inference.face_entries[i];
      paste(std::move(*crops[i]), entry.crop_top, entry.crop_left);
    }
  return ok_status();
}

// The body's soft skin mask, faces left out; nullopt where no pixel of it
// is skin. It reads only the analysis, never the pixels.
Result<std::optional<FloatMask>> body_mask(const RetouchState& state, uint32_t width, uint32_t height) {
  // Dereferences skin_seg, so the caller must have checked it; run_stage_a does so through its two
  // body flags.
  const auto& pre = state.inference.precompute;
  auto skin = skin_seg_to_image_size(*pre.skin_seg, width, height);
  if (!skin) return skin.error();
  const auto protect = mask_utils::face_protect_mask(state.inference.faces, width, height);
  // The view points into `protect`, which must outlive this call. Without a protect mask the skin
  // is cleaned on its own.
  auto mask = mask_utils::clean_soft_mask(protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt,
                                          *skin);
  if (!mask) return mask.error();
  // Values up to 0.000001 count as no skin. The empty result lets body_steps end before a model
  // run over the whole image.
  if (!std::any_of(mask->values.begin(), mask->values.end(), [](float v) { return v > 0.000001f; }))
    return std::optional<FloatMask>{};
  return std::optional<FloatMask>(std::move(*mask));
}

// Takes the mask as a result: a failure is passed on, while an empty optional means there is
// nothing to do and counts as success. The blemish blend precedes smoothing because the smoothing
// layer is made from the blended image.
Status body_steps(RetouchState& state, WorkingRgb& image, const Params& p, bool blemish, bool smooth,
                  Result<std::optional<FloatMask>> made) {
  const auto& pre = state.inference.precompute;
  if (!made) return made.error();
  if (!*made) return ok_status();
  const std::optional<FloatMask>& mask = *made;
  if (blemish) {
    // The mask and the flaw pixels must both match the image before they are blended by position.
    if (mask->rows != image.height || mask->cols != image.width) return make_error("body_mask 尺寸与图不一致");
    if (pre.body_flaws->width() != image.width || pre.body_flaws->height() != image.height)
      return make_error("body_flaws 尺寸与图不一致");
    if (auto s = pre.body_flaws->blend_rows(image, 0, mask->view(), p.flawRemovalBodyDegree); !s) return s;
    log_a("身体祛瑕疵完成");
  }
  if (smooth) {
    // The stored layer was made from an image with another blemish blend, so it cannot serve the
    // new degree. A change of retouchBodyDegree alone keeps it.
    if (!same_degree(state.cached_body_flaw_degree, p.flawRemovalBodyDegree)) state.body_smoothing_output.reset();
    if (!state.body_smoothing_output) {
      if (SlotPtr model = model_registry::portrait_generator_handle()) {
        auto layer = abpn_smoothing::smooth_with_portrait_generator(*model, working_rgb::to_srgb8(image));
        if (!layer) return layer.error();
        state.body_smoothing_output = std::move(*layer);
        // Recorded only together with a stored layer, so the degree always describes the layer it
        // belongs to.
        state.cached_body_flaw_degree = p.flawRemovalBodyDegree;
      }
    }
    if (state.body_smoothing_output) {
      if (auto blended =
              abpn_smoothing::blend_body_smoothing(image, *state.body_smoothing_output, p.retouchBodyDegree, *mask);
          !blended)
        return blended;
      log_a("身体磨皮完成");
    }
  }
  return ok_status();
}

// Every face of an export gets its record before the 8-bit copy goes.
void build_all_face_records(RetouchState& state) {
  // Requires export_source_rgb to be set, which both callers check. Records built during the face
  // steps are kept, and only the gaps are filled.
  const std::size_t n = state.inference.faces.size();
  state.export_face_records.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!state.export_face_records[i])
      state.export_face_records[i] =
          face_inference::build_face_entry(*state.export_source_rgb, state.inference.faces[i], export_entry_steps(state));
}

// Ends an export's use of the 8-bit source; a preview leaves at once. The records must be built
// before the reset, because they are cut from that source.
void export_tail(RetouchState& state) {
  if (!state.export_mode) return;
  const std::size_t n = state.inference.faces.size();
  if (n == 0) {
    state.export_source_rgb.reset();
    return;
  }
  if (!state.export_source_rgb) {
    // Nothing can be built without the source, but the list still gets one slot per face, empty
    // where none was built.
    state.export_face_records.resize(n);
    return;
  }
  build_all_face_records(state);
  state.export_source_rgb.reset();
  ZV_LOG_INFO(kPipelineTarget, "[export] 人脸缓存预建完成: " + std::to_string(n) + " 张，已释放原图 RGB");
}

// A preview gets a copy, so the next render starts from the same base. An export gets the base
// itself, which spares a second full-size float image, and state.base becomes a 1 × 1 black pixel;
// the base can thus be taken only once.
WorkingRgb take_base(RetouchState& state) {
  if (!state.export_mode) return state.base;
  WorkingRgb image = std::move(state.base);
  state.base = WorkingRgb{std::vector<float>(3, 0.0f), 1, 1};
  return image;
}

}  // namespace

Result<WorkingRgb> run_stage_a(RetouchState& state, const Params& p) {
  const Clock::time_point t0 = Clock::now();
  const auto& pre = state.inference.precompute;
  // The flags join the degree with the data it needs, so body_steps may dereference body_flaws and
  // skin_seg freely.
  const bool body_blemish = p.flawRemovalBodyDegree > 0 && pre.body_flaws && pre.skin_seg;
  const bool body_smooth = p.retouchBodyDegree > 0 && pre.skin_seg.has_value();
  const bool face_work = p.flawRemovalDegree > 0 || p.retouchDegree > 0 || p.neutralGraySkinDegree > kNeutralGrayGate;
  // With nothing asked the base is returned without pasting any crop, so its pixels stay exactly
  // as they were.
  if (!face_work && !body_blemish && !body_smooth) {
    export_tail(state);
    return take_base(state);
  }
  WorkingRgb image = take_base(state);
  // Read from the taken image, since an export's state.base is only 1 × 1 by now.
  const uint32_t width = image.width, height = image.height;
  // A preview's body mask is made beside the faces' steps. Not an export's:
  // its faces' entries are built in those steps, and the plan counts the
  // mask after them.
  std::future<Result<std::optional<FloatMask>>> mask_beside;
  if ((body_blemish || body_smooth) && !state.export_mode && !state.inference.faces.empty()) {
    try {
      // The task reads only state.inference, while the face steps write the smoothing slots and
      // the cached degree, so the two can share state.
      mask_beside = std::async(std::launch::async, [&state, width, height] { return body_mask(state, width, height); });
    } catch (const std::system_error&) {
      // no thread to be had: made after the faces
    }
  }
  // Runs even when only body work was asked: the crops are then pasted as decoded, and the body
  // steps work on top of them.
  if (!state.inference.faces.empty()) {
    auto s = face_steps(state, p,
                        [&image](const WorkingRgb& crop, uint32_t top, uint32_t left) { paste(image, crop, top, left); });
    if (!s) {
      // The task holds a reference to state, so it must have ended before the caller gets state
      // back. Its result is dropped.
      if (mask_beside.valid()) mask_beside.wait();
      return s.error();
    }
  }
  if (body_blemish || body_smooth) {
    auto mask = mask_beside.valid() ? mask_beside.get() : body_mask(state, width, height);
    if (auto s = body_steps(state, image, p, body_blemish, body_smooth, std::move(mask)); !s) return s.error();
  }
  export_tail(state);
  log_a("完成: " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()) +
        " ms");
  return image;
}

// Neither reads the base nor touches the body. Patches keep their corner in photo pixels and are
// not clipped; the list is empty when no face work is asked or no face was found.
Result<std::vector<FacePatch>> run_stage_a_face_patches(RetouchState& state, const Params& p) {
  const Clock::time_point t0 = Clock::now();
  std::vector<FacePatch> patches;
  const bool face_work = p.flawRemovalDegree > 0 || p.retouchDegree > 0 || p.neutralGraySkinDegree > kNeutralGrayGate;
  if (face_work && !state.inference.faces.empty()) {
    if (auto s = face_steps(state, p,
                            [&patches](WorkingRgb crop, uint32_t top, uint32_t left) {
                              patches.push_back({std::move(crop), top, left});
                            });
        !s)
      return s.error();
    log_a("完成: " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()) +
          " ms");
  }
  // Unlike export_tail, this leaves export_source_rgb in place.
  if (state.export_source_rgb) build_all_face_records(state);
  return patches;
}

// The band holds photo rows first … first + height − 1 at full photo width, and a patch may span
// several bands. A 20-row patch at top = 5 and a 16-row band from 16 share rows 16 … 24, which are
// patch rows 11 … 19 and band rows 0 … 8.
void paste_face_patch(WorkingRgb& band, uint32_t first, const FacePatch& patch) {
  const WorkingRgb& crop = patch.pixels;
  // Summed in 64 bits, so a row offset plus a height cannot wrap.
  const uint64_t last = uint64_t(first) + band.height;
  const uint64_t top = std::max<uint64_t>(patch.top, first);
  const uint64_t bottom = std::min<uint64_t>(uint64_t(patch.top) + crop.height, last);
  if (top >= bottom || patch.left >= band.width) return;
  const std::size_t cols = std::min<std::size_t>(crop.width, band.width - patch.left);
  for (uint64_t y = top; y < bottom; ++y)
    std::copy_n(&crop.data[std::size_t(y - patch.top) * crop.width * 3], cols * 3,
                &band.data[(std::size_t(y - first) * band.width + patch.left) * 3]);
}

}  // namespace zv::pipeline
