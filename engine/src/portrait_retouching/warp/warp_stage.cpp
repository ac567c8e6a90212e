/*
 * Warps an image along one of two paths. run_warp_stage warps the whole image at once and keeps
 * the face, hair and body flows in the WarpCache for the next call; plan_band_warp does no warping
 * but returns steps that each tell which input rows a band of output rows needs and how to compute
 * it. Both start with update_fields and keep the order face and hair, body, brows, neck, lengths,
 * since each warp takes the previous one's output. The plan moves the face and hair fields out of
 * the cache, so a later call has to build them again.
 */
#include "portrait_retouching/warp/warp_stage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common/image/masks/face_parsing_batch.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/body/body_flow_pipeline.hpp"
#include "portrait_retouching/body/length_warps.hpp"
#include "portrait_retouching/body/neck_length_warp.hpp"
#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/band_warp.hpp"
#include "portrait_retouching/warp/body_band_step.hpp"
#include "portrait_retouching/warp/elapsed.hpp"
#include "portrait_retouching/warp/face_hair_warp.hpp"
#include "portrait_retouching/warp/field_resample.hpp"
#include "portrait_retouching/warp/flow_warp.hpp"
#include "portrait_retouching/warp/warp_gpu_chain.hpp"

namespace zv::pipeline {
namespace {

using Params = bridge::PortraitRetouchParams;
using face_slimming::FaceDisplacementField;
using face_slimming::FaceShapeValues;
using warp::ms_since;
using warp::WarpClock;

void log_info(const std::string& line) { ZV_LOG_INFO(kPipelineTarget, line); }

// The face-field key: every face value but the brow thickness, which warps
// on its own after the fields.
FaceShapeValues face_field_key(const Params& p) {
  FaceShapeValues v = face_slimming::face_shape_values(p);
  // Zeroed so that a change of brow thickness alone leaves the key equal and the cached face
  // fields in use.
  v.browThicknessLeft = v.browThicknessRight = 0;
  return v;
}

// Slimming counts only when it is above 0, the other face values when they differ from their
// defaults in either direction. With a slimming degree of -0.2 and the rest at 0 the result is
// false, and no field is built.
bool face_fields_active(const FaceShapeValues& key) {
  FaceShapeValues rest = key;
  rest.faceSlimmingDegree = 0;
  // NaN counts as set, like any other value that is not 0.
  return key.faceSlimmingDegree > 0 || !(rest == FaceShapeValues{});
}

// The order is positional: build_hair_fields passes v[0] to v[3] to the hair builder as crown,
// left volume, right volume and hairline.
std::array<float, 4> hair_key(const Params& p) {
  return {p.hairCrownAdjust, p.hairVolumeLeft, p.hairVolumeRight, p.hairlineAdjust};
}

bool any_non_zero(const std::array<float, 4>& values) {
  for (float v : values)
    if (v != 0.0f) return true;
  return false;
}

// The pointer leads into the detection itself and holds only as long as that does. Null means the
// face has no dense points; the standard builders dereference the result unchecked, so the build
// loops must skip such faces first.
const std::vector<bridge::F32Pair>* dense_landmarks(const bridge::FaceDetection& face) {
  if (!face.landmarks || !face.landmarks->densePoints) return nullptr;
  return &*face.landmarks->densePoints;
}

constexpr std::array<std::uint64_t, 6> kFaceFieldClasses = {1, 2, 3, 4, 5, 6};

const WarpFieldBuilders& builders_of(const WarpRecord& record) {
  return record.builders ? *record.builders : WarpFieldBuilders::standard();
}

// Rebuilds the list from nothing. A face without dense landmarks, or one whose builder returns no
// field, adds no entry, so positions in the list are not face indices: with three faces of which
// the second has no landmarks, face_field_faces can end as {0, 2}.
void build_face_fields(WarpCache& cache, const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                       const FaceShapeValues& values) {
  const auto start = WarpClock::now();
  cache.face_fields.clear();
  cache.face_field_faces.clear();
  for (std::size_t i = 0; i < record.faces.size(); ++i) {
    const bridge::FaceDetection& face = record.faces[i];
    if (!dense_landmarks(face)) continue;
    std::span<const face_slimming::Vec2> mesh;
    // The mesh list may be shorter than the face list; the faces beyond its end get an empty span.
    if (i < record.face_mesh.size()) mesh = record.face_mesh[i];
    auto field = builders_of(record).face(width, height, face, mesh, values);
    if (field) {
      cache.face_fields.push_back(std::move(*field));
      // Pushed together with the field, which keeps the two lists parallel; plan_band_warp reads
      // the owner of field k at position k.
      cache.face_field_faces.push_back(i);
    }
  }
  log_info("[Warp] 脸位移场计算: " + ms_since(start) + " ms (" + std::to_string(cache.face_fields.size()) + " 张脸)");
}

// Works like build_face_fields, with its own pair of parallel lists, so a hair change does not
// touch the face fields.
void build_hair_fields(WarpCache& cache, const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                       const std::array<float, 4>& v) {
  const auto start = WarpClock::now();
  cache.hair_fields.clear();
  cache.hair_field_faces.clear();
  for (std::size_t i = 0; i < record.faces.size(); ++i) {
    const bridge::FaceDetection& face = record.faces[i];
    if (!dense_landmarks(face)) continue;
    auto field = builders_of(record).hair(width, height, face, v[0], v[1], v[2], v[3]);
    if (field) {
      cache.hair_fields.push_back(std::move(*field));
      cache.hair_field_faces.push_back(i);
    }
  }
  log_info("[Warp] 发际线/发量位移场: " + ms_since(start) + " ms (" + std::to_string(cache.hair_fields.size()) +
           " 张脸)");
}

// One face's field: its parsing classes 1 to 6 at image size, then the
// displacement assembly.
std::optional<FaceDisplacementField> image_face_field(std::uint32_t width, std::uint32_t height,
                                                         const bridge::FaceDetection& face,
                                                         std::span<const face_slimming::Vec2> mesh,
                                                         const FaceShapeValues& values) {
  const auto t_mask = WarpClock::now();
  // Stays empty when the face has no parsing result; the displacement is then computed with a null
  // mask pointer.
  std::optional<face_slimming::FaceParsingMasks> masks;
  if (face.faceParsing)
    masks = face_slimming::to_parsing_masks(
        models::expand_mask_batch(*face.faceParsing, kFaceFieldClasses, width, height));
  const std::string mask_ms = ms_since(t_mask);
  const auto t_disp = WarpClock::now();
  auto field = face_slimming::compute_face_displacement(width, height, *dense_landmarks(face), mesh, values,
                                                        masks ? &*masks : nullptr);
  log_info("[Warp] 脸位移明细: expand_mask=" + mask_ms + " ms, compute_disp=" + ms_since(t_disp) + " ms");
  // Records the area the field was computed over, here the whole image; plan_band_warp reports the
  // largest such area among the face fields.
  if (field) field->frame_pixels = std::uint64_t(width) * height;
  return field;
}

// The same field computed over a frame of the image around the face, the
// parsing classes rendered over the frame only, so that a large photo never
// holds six image-size planes for it. The frame widens (to the whole image
// at most) until the field keeps clear of every frame edge inside the
// image, so no step of it was cut where the whole image's would not be;
// the displacements then agree with the whole image's within float
// rounding (about 1e-6 pixel).
std::optional<FaceDisplacementField> framed_face_field(std::uint32_t width, std::uint32_t height,
                                                       const bridge::FaceDetection& face,
                                                       std::span<const face_slimming::Vec2> mesh,
                                                       const FaceShapeValues& values) {
  // The caller must have checked that the dense points exist. An empty point list gives no box to
  // frame, and parsing without a usable extent cannot be rendered over a part, so both cases go to
  // the whole-image path.
  const std::vector<bridge::F32Pair>& dense = *dense_landmarks(face);
  const bool parsed = face.faceParsing.has_value();
  if (dense.empty() || (parsed && !models::parsing_extent(*face.faceParsing, width, height)))
    return image_face_field(width, height, face, mesh, values);
  float left = dense[0].first, right = left, top = dense[0].second, bottom = top;
  for (const auto& p : dense)
    left = std::min(left, p.first), right = std::max(right, p.first), top = std::min(top, p.second),
    bottom = std::max(bottom, p.second);
  // The floor of 1 keeps the margin above 0 even when all points coincide; a margin of 0 would
  // stay 0 when doubled and the frame could not grow.
  const float side = std::max({right - left, bottom - top, 1.0f});
  // An infinite spread gives no usable margin, so the whole image is taken instead.
  if (!std::isfinite(side)) return image_face_field(width, height, face, mesh, values);
  // The first margin is a quarter of the longer side of the landmark box, doubled on each retry.
  // For points spanning x 400 to 800 and y 300 to 800 the side is 500 and the margin 125, giving
  // columns 275 to 926 and rows 175 to 926, ends excluded. If that cuts the field, a margin of 250
  // gives columns 150 to 1051 and rows 50 to 1051. The loop ends because the growing frame finally
  // covers the image, which leads to image_face_field.
  for (float margin = 0.25f * side;; margin *= 2) {
    const auto edge = [](float v, std::uint32_t limit) {
      return std::uint32_t(std::clamp(std::floor(v), 0.0f, float(limit)));
    };
    // x1 and y1 are exclusive ends, hence the extra 1: a right limit of 925 becomes 926, so that
    // pixel 925 is still inside.
    const std::uint32_t x0 = edge(left - margin, width), x1 = edge(right + margin + 1, width);
    const std::uint32_t y0 = edge(top - margin, height), y1 = edge(bottom + margin + 1, height);
    // An empty frame arises when the points lie outside the image; like a frame that already
    // covers everything, it is left to the whole-image path.
    if ((x0 == 0 && y0 == 0 && x1 == width && y1 == height) || x1 <= x0 || y1 <= y0)
      return image_face_field(width, height, face, mesh, values);
    const std::uint32_t fw = x1 - x0, fh = y1 - y0;
    const float ox = float(x0), oy = float(y0);
    std::vector<bridge::F32Pair> points;
    points.reserve(dense.size());
    // Landmarks and mesh points are moved into the frame's own coordinates, since the displacement
    // code sees the frame as if it were the image. With a frame starting at column 275, a point at
    // x 400 becomes 125.
    for (const auto& p : dense) points.push_back({p.first - ox, p.second - oy});
    std::vector<face_slimming::Vec2> shifted;
    shifted.reserve(mesh.size());
    for (const auto& p : mesh) shifted.push_back({p.x - ox, p.y - oy});
    const auto t_mask = WarpClock::now();
    std::optional<face_slimming::FaceParsingMasks> masks;
    if (parsed) {
      masks.emplace();
      // The rectangle names its last row and column inclusively, so 1 is taken off the exclusive
      // ends. Both are above the start here, because empty frames have already left the loop.
      const models::ImageRect rect{x0, y0, x1 - 1, y1 - 1};
      // A class that yields no mask is left out of the map instead of being added as an empty
      // plane.
      for (std::uint64_t id : kFaceFieldClasses)
        if (auto m = models::expand_mask_in_rect(*face.faceParsing, id, rect)) masks->emplace(id, std::move(*m));
    }
    const std::string mask_ms = ms_since(t_mask);
    const auto t_disp = WarpClock::now();
    auto field = face_slimming::compute_face_displacement(fw, fh, points, shifted, values, masks ? &*masks : nullptr);
    log_info("[Warp] 脸位移明细: expand_mask=" + mask_ms + " ms, compute_disp=" + ms_since(t_disp) + " ms (局部 " +
             std::to_string(fw) + "x" + std::to_string(fh) + ")");
    // No field is a final answer, not a reason to widen the frame.
    if (!field) return field;
    // A side counts as cut only if the field touches it and the image goes on beyond it. A field
    // starting at column 0 of a frame that starts at 275 may have lost something on the left; in a
    // frame that starts at 0 it ends where the whole image would end it too. The right and bottom
    // sums use 64 bits so that offset plus size cannot overflow.
    const bool cut = (field->x0 <= 0 && x0 > 0) || (field->y0 <= 0 && y0 > 0) ||
                     (std::int64_t(field->x0) + field->width >= fw && x1 < width) ||
                     (std::int64_t(field->y0) + field->height >= fh && y1 < height);
    if (cut) continue;
    // Back to image coordinates: a field at column 30 of a frame starting at 275 belongs at 305.
    // The test above needs the frame coordinates, so this must come after it.
    field->x0 += std::int32_t(x0), field->y0 += std::int32_t(y0);
    // The frames only widen: this one was the largest.
    field->frame_pixels = std::uint64_t(fw) * fh;
    return field;
  }
}

// Computes over the full image size, without a frame. Missing face or hair parsing is passed on as
// null; the dense landmarks must be present.
std::optional<FaceDisplacementField> standard_hair_field(std::uint32_t width, std::uint32_t height,
                                                         const bridge::FaceDetection& face, float crown,
                                                         float volume_left, float volume_right, float hairline) {
  return hair_reshaping::hair_reshaping_field(width, height, *dense_landmarks(face),
                                              face.faceParsing ? &*face.faceParsing : nullptr,
                                              face.hairParsing ? &*face.hairParsing : nullptr, crown, volume_left,
                                              volume_right, hairline);
}

// Steps 1 and 2: the cached lists when their keys hold, else fresh ones.
void update_fields(WarpCache& cache, const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                   const Params& params) {
  // Without previous values the parameters are compared with themselves, so the keys always match
  // unless a value is NaN, and reuse then depends only on a filled list and an equal shape.
  const Params& previous = record.previous ? *record.previous : params;
  const WarpCacheShape shape{width, height, record.faces.size()};

  const FaceShapeValues face_key = face_field_key(params);
  // The warps apply whatever the lists hold, so an inactive adjustment has to empty them; leaving
  // the old fields would keep moving the face after its values return to 0.
  if (!face_fields_active(face_key) || record.faces.empty()) {
    cache.face_fields.clear();
    cache.face_field_faces.clear();
  } else if (face_key == face_field_key(previous) && !cache.face_fields.empty() && cache.face_fields_shape == shape) {
    log_info("[Warp] 脸位移场: 使用缓存");
  } else {
    build_face_fields(cache, record, width, height, face_key);
    // The shape is stored with the fresh list, never on a hit. If no face gave a field the list is
    // empty, which does not count as a hit, so the next active call builds again.
    cache.face_fields_shape = shape;
  }

  const std::array<float, 4> hair = hair_key(params);
  // Hair is decided apart from the face, with its own key and shape: a changed hairline rebuilds
  // these fields while the face fields may still come from the cache.
  if (!any_non_zero(hair) || record.faces.empty()) {
    cache.hair_fields.clear();
    cache.hair_field_faces.clear();
  } else if (hair == hair_key(previous) && !cache.hair_fields.empty() && cache.hair_fields_shape == shape) {
    log_info("[Warp] 发际线/发量位移场: 使用缓存");
  } else {
    build_hair_fields(cache, record, width, height, hair);
    cache.hair_fields_shape = shape;
  }
}

// Values within 1e-6 of 0 on both sides count as off; a negative value counts as on by its size.
bool brow_thickness_active(const Params& p) {
  return std::fabs(p.browThicknessLeft) > 1e-6f || std::fabs(p.browThicknessRight) > 1e-6f;
}

std::array<float, 5> body_flow_key(const Params& p) {
  return {p.aiBodyReshaping, p.neckSlimming, p.armSlimming, p.waistSlimming, p.legSlimming};
}

std::string flag(bool b) { return b ? "true" : "false"; }

// The model flow only counts for the image it was made for.
const fbbr::FbbrFlowResult* body_model_for(const WarpRecord& record, std::uint32_t width, std::uint32_t height) {
  const fbbr::FbbrFlowResult* m = record.body_model;
  // A null result means there is no model or it was made for another size, since its flow would
  // not line up with this image's pixels.
  return m && m->img_w == width && m->img_h == height ? m : nullptr;
}

// The slot is the shared one when the record has it, otherwise the caller's local, which is passed
// in so that the returned pointer outlives this function. A filled slot is used as it is. When no
// mask can be made the slot stays empty, the result is null and the next call tries again.
const FloatMask* face_protect_for_body(const WarpRecord& record, std::optional<FloatMask>& local, std::uint32_t width,
                                       std::uint32_t height) {
  std::optional<FloatMask>& slot = record.face_protect_mask ? *record.face_protect_mask : local;
  if (!slot) {
    const auto start = WarpClock::now();
    slot = mask_utils::face_protect_mask(record.faces, width, height);
    log_info("[Warp] 脸部保护mask(身体塑形用): " + ms_since(start) + " ms");
  }
  return slot ? &*slot : nullptr;
}

// Step 3: the body flow, cached under its five values and the image size.
void update_body_flow(WarpCache& cache, const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                      const Params& p) {
  const std::array<float, 5> key = body_flow_key(p);
  // Only positive values move the body. With none, or without keypoints, the old flow is dropped
  // so that the later warp finds nothing to apply.
  const bool active = std::any_of(key.begin(), key.end(), [](float v) { return v > 0; });
  if (!active || !record.body_pose) {
    cache.body_flow.reset();
    return;
  }
  std::optional<FloatMask> local_mask;
  // Fetched before the cache test, so a shared slot gets its mask even when the flow itself is
  // reused.
  const FloatMask* mask = face_protect_for_body(record, local_mask, width, height);
  // The face count is fixed at 0 here, so it plays no part in matching the body flow.
  const WarpCacheShape shape{width, height, 0};
  // This key lives in the cache, unlike the face and hair keys, which are compared with
  // record.previous. An absent flow is no hit even with an equal key, so a build that gave nothing
  // is repeated on the next call.
  if (cache.body_flow && key == cache.body_flow_key && shape == cache.body_flow_shape) {
    log_info("[Warp] 身体流场: 使用缓存");
    return;
  }
  const auto start = WarpClock::now();
  const fbbr::SlimmingStrengths slimming{p.neckSlimming, p.armSlimming, p.waistSlimming, p.legSlimming};
  const bool extra = std::any_of(slimming.begin(), slimming.end(), [](float v) { return v > 0; });
  const bool ai = p.aiBodyReshaping > 0;
  const fbbr::FbbrFlowResult* model = body_model_for(record, width, height);
  std::optional<std::vector<float>> flow;
  // With reshaping on and a matching model, the GPU pipeline is tried and the CPU version takes
  // over if it gives no flow. With reshaping off, the four slimming values alone make the flow: 0,
  // 0.3, 0, 0, 0 gives ai false and extra true. With reshaping on but no matching model neither
  // branch runs, and the flow stays absent.
  if (ai && model) {
    // Kept in a variable so that the warning appears only after a real GPU attempt, not on a
    // machine without a GPU.
    const bool tried = gpu::gpu_available();
    if (tried) flow = fbbr::body_flow_pipeline(*model, *record.body_pose, p.aiBodyReshaping, slimming, mask, extra);
    if (!flow) {
      if (tried) ZV_LOG_WARN(fbbr::kFbbrTarget, "[fbbr] GPU fused body flow 失败，回退 CPU");
      flow = fbbr::ai_body_flow_cpu(*model, p.aiBodyReshaping, *record.body_pose, slimming, mask, extra);
    }
  } else if (!ai) {
    flow = fbbr::gather_extra_body_flow(*record.body_pose, width, height, slimming, mask);
  }
  cache.body_flow = std::move(flow);
  cache.body_flow_key = key;
  cache.body_flow_shape = shape;
  log_info("[Warp] 身体流场生成: " + ms_since(start) + " ms (ai=" + flag(ai) + " extra=" + flag(extra) + ")");
}

// The pose test comes first and is what lets the neck code dereference record.body_pose; every use
// of it there sits behind this function.
bool neck_active(const WarpRecord& record, const Params& p) {
  return record.body_pose && std::fabs(p.neckLengthAdjust) > 1e-6f;
}

// Brow thickness belongs between the body and the neck and works on the image outside the chain,
// so an active one would have to interrupt the chain; the single warps are used instead.
bool chain_allowed(const WarpRecord& record, const Params& params) {
  return record.export_mode && !brow_thickness_active(params) && gpu::gpu_available();
}

struct FaceBodyWarp {
  WorkingRgb image;
  // Tells run_warp_stage whether the neck is already in the image, so that it is not stretched
  // twice.
  bool neck_done = false;
};

// Steps 4 and 5: the export's GPU chain (face and hair, body, neck) when it
// may run, else the per-step warps of face and hair, then body.
Result<FaceBodyWarp> warp_face_hair_body(const WarpCache& cache, const WarpRecord& record, WorkingRgb image,
                                         const Params& params) {
  if (chain_allowed(record, params)) {
    // Declared outside the if because the chain receives a span into it, which must stay valid
    // until the call returns.
    std::optional<std::vector<float>> neck;
    if (neck_active(record, params)) {
      const auto head = neck_length_warp::measure_head_extent(record.faces, image.width, image.height,
                                                              *record.body_pose);
      neck = neck_length_warp::neck_length_flow(image.width, image.height, *record.body_pose,
                                                params.neckLengthAdjust, head);
    }
    const auto merged = merge_face_hair_flows(cache.face_fields, cache.hair_fields, image.width, image.height);
    // With nothing to warp, the image goes back without a GPU upload and read-back.
    if (!merged && !cache.body_flow && !neck) return FaceBodyWarp{std::move(image), false};
    // The image is passed by reference and not moved: if the chain fails, the code below still
    // needs the unwarped original.
    auto chained = run_warp_gpu_chain(image, merged ? &*merged : nullptr,
                                      cache.body_flow ? std::span<const float>(*cache.body_flow)
                                                      : std::span<const float>{},
                                      neck ? std::span<const float>(*neck) : std::span<const float>{});
    // neck_done is true only if a neck flow really went into the chain. An active neck that
    // produced no flow stays false and is handled by warp_neck.
    if (chained) return FaceBodyWarp{std::move(*chained), neck.has_value()};
    ZV_LOG_WARN(kPipelineTarget, "[Warp] GPU 链失败，回退逐次 warp: " + chained.message());
  }
  // Reached when the chain is not allowed or has failed. The neck is not warped here, so the
  // result leaves neck_done false even if a neck flow had been computed for the chain.
  image = warp_face_hair_merged(std::move(image), cache.face_fields, cache.hair_fields);
  if (cache.body_flow) {
    // Read before the call, because the image is moved into it and its size could already be gone
    // when the other arguments are evaluated.
    const std::uint32_t width = image.width, height = image.height;
    auto warped = flow_warp_with_fallback(std::move(image), *cache.body_flow, width, height);
    if (!warped) return warped.error();
    image = std::move(*warped);
  }
  return FaceBodyWarp{std::move(image), false};
}

std::string head_span_text(const std::optional<neck_length_warp::HeadExtent>& head) {
  if (!head) return "无";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f@%.1f", head->width, head->centre);
  return text;
}

// Step 7: the neck on the current image, on the GPU when it is there.
WorkingRgb warp_neck(WorkingRgb image, const WarpRecord& record, const Params& params) {
  const auto start = WarpClock::now();
  const auto head = neck_length_warp::measure_head_extent(record.faces, image.width, image.height, *record.body_pose);
  const auto flow = neck_length_warp::neck_length_flow(image.width, image.height, *record.body_pose,
                                                       params.neckLengthAdjust, head);
  if (flow) {
    // A GPU error is not reported: warped simply stays empty and the CPU row warp runs on the same
    // image, which the GPU call has only read.
    std::optional<WorkingRgb> warped;
    if (gpu::gpu_available())
      if (auto gpu_warped = gpu::ops::flow_warp_gpu(image, *flow, {0, 0, image.width, image.height}))
        warped = std::move(*gpu_warped);
    image = warped ? std::move(*warped) : neck_length_warp::warp_rows_by_flow(image, *flow);
  }
  log_info("[Warp] 脖子长度(纵向带+warp, head_span=" + head_span_text(head) + "): " + ms_since(start) + " ms");
  return image;
}

// Steps 8 to 11 as row maps, in their order, with their log lines.
struct LengthStep {
  const char* line;
  std::optional<body_length::RowSource> source;  // none: the image stays as it is
};

// Waist and upper body share the torso band, take either sign and need keypoints; the two leg
// steps run only for positive values and pass the pose on even when it is null. Every row map is
// made here from one width and height, which holds because the steps keep the image size. Both the
// whole-image path and the band plan use this list, so they agree on order and conditions.
std::vector<LengthStep> length_steps(const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                                     const Params& p) {
  const fbbr::BodyPose* pose = record.body_pose;
  std::vector<LengthStep> steps;
  const auto add = [&](const char* line, std::optional<body_length::RowSource> source) {
    steps.push_back({line, std::move(source)});
  };
  if (pose && std::fabs(p.waistLengthAdjust) > 1e-6f)
    add("[Warp] 腰部长度(纵向带+warp): ", body_length::torso_band_source(width, height, pose, p.waistLengthAdjust));
  if (pose && std::fabs(p.upperBodyLengthAdjust) > 1e-6f)
    add("[Warp] 上身长度(纵向带+warp): ",
        body_length::torso_band_source(width, height, pose, p.upperBodyLengthAdjust));
  if (p.legLengthening > 0)
    add("[Warp] 增高(腰下拉长): ", body_length::below_waist_source(width, height, pose, p.legLengthening));
  if (p.longLegs > 0)
    add("[Warp] 长腿(髋下向底、裁底): ", body_length::below_hips_source(width, height, pose, p.longLegs));
  return steps;
}

// Steps 8 to 11, each on the image the previous one returned.
WorkingRgb warp_lengths(WorkingRgb image, const WarpRecord& record, const Params& p) {
  for (const LengthStep& step : length_steps(record, image.width, image.height, p)) {
    const auto start = WarpClock::now();
    // The whole image is treated as one band, rows 0 to height, by the same function that the band
    // plan calls for parts. A step without a source leaves the image alone but still logs its
    // line.
    if (step.source) image = body_length::resample_band(image, 0, image.height, *step.source, 0, image.height);
    log_info(step.line + ms_since(start) + " ms");
  }
  return image;
}

RowSpan span_of(std::uint32_t low, std::uint32_t high) { return {low, high}; }

// The face and hair fields on 8 bits, field after field, as the CPU warp
// of the whole image applies them.
BandWarpStep face_hair_step(std::shared_ptr<const std::vector<FaceDisplacementField>> fields, std::uint32_t width,
                            std::uint32_t height) {
  // Works out the rows needed before each field, from the last field back to the first, since a
  // field's input is the previous field's output. out[k + 1] holds the rows field k must produce,
  // out[k] those it reads. If rows 100 to 200 are wanted, the second of two fields reads 90 to 210
  // and the first needs 80 to 215 for that, the list is {80, 215}, {90, 210}, {100, 200}.
  const auto spans = [fields, width, height](std::uint32_t first, std::uint32_t last) {
    std::vector<RowSpan> out(fields->size() + 1);
    out.back() = {first, last};
    for (std::size_t k = fields->size(); k-- > 0;) {
      std::uint32_t low = out[k + 1].first, high = out[k + 1].last;
      face_slimming::field_source_rows((*fields)[k], width, height, out[k + 1].first, out[k + 1].last, low, high);
      out[k] = span_of(low, high);
    }
    return out;
  };
  BandWarpStep step;
  step.name = "脸发";
  // The first span is the input of the whole field list, so it is what this step needs from the
  // step before it.
  step.reads = [spans](std::uint32_t first, std::uint32_t last) { return spans(first, last).front(); };
  // The input's first row goes unused because spans gives it again as s[0].first; the band passed
  // in must therefore start exactly where reads said.
  step.rows = [fields, spans, height](const WorkingRgb& input, std::uint32_t, std::uint32_t first,
                                      std::uint32_t last) {
    const std::vector<RowSpan> s = spans(first, last);
    Rgb8Image band = working_rgb::to_srgb8(input);
    // Each round shrinks the band from the rows field k reads to those it produces, ending at the
    // requested ones. The conversion to 8 bits and back happens once around the loop, not per
    // field.
    for (std::size_t k = 0; k < fields->size(); ++k)
      band = face_slimming::warp_band_by_field(band, s[k].first, height, (*fields)[k], s[k + 1].first, s[k + 1].last);
    return working_rgb::from_srgb8(band);
  };
  return step;
}

}  // namespace

Result<BandWarpChain> plan_band_warp(WarpCache& cache, const WarpRecord& record, std::uint32_t width,
                                     std::uint32_t height, const Params& params) {
  // Leaves the lists fresh or reused, as for a whole image; everything below takes the fields from
  // there.
  update_fields(cache, record, width, height, params);
  BandWarpChain chain;
  chain.width = width, chain.height = height;
  auto fields = std::make_shared<std::vector<FaceDisplacementField>>();
  // Each field's face, for the masks that follow only their own face's fields.
  for (auto [list, owners] : {std::pair{&cache.face_fields, &cache.face_field_faces},
                              std::pair{&cache.hair_fields, &cache.hair_field_faces}})
    for (std::size_t k = 0; k < list->size(); ++k)
      chain.mask_field_faces.push_back(owners->size() == list->size() ? (*owners)[k] : SIZE_MAX);
  for (const FaceDisplacementField& f : cache.face_fields) {
    // Two floats per displacement entry, one in dx and one in dy; face fields are also counted on
    // their own, besides the total below.
    chain.face_field_bytes += (f.dx.size() + f.dy.size()) * sizeof(float);
    chain.face_field_frame_pixels = std::max(chain.face_field_frame_pixels, f.frame_pixels);
  }
  for (auto* list : {&cache.face_fields, &cache.hair_fields})
    for (FaceDisplacementField& f : *list) {
      // The size is added before the move, which empties the vectors it is read from.
      chain.field_bytes += (f.dx.size() + f.dy.size()) * sizeof(float);
      fields->push_back(std::move(f));
    }
  // The moved-from entries must not remain: a filled list with an equal key and shape would pass
  // for a cache hit and hand out empty fields.
  cache.face_fields.clear(), cache.hair_fields.clear();
  // Fields that do not reach the image add no step, yet they are still handed over as mask fields
  // below.
  if (fields_reach_image(*fields, {}, width, height)) chain.steps.push_back(face_hair_step(fields, width, height));
  if (!fields->empty()) chain.mask_fields = fields;
  if (auto body = body_band_step(record, width, height, params)) {
    chain.field_bytes += body->held_bytes;
    // The mask goes to the chain itself, next to the step that was made with it.
    chain.face_protect = std::move(body->face_protect);
    chain.steps.push_back(std::move(body->step));
  }
  if (brow_thickness_active(params))
    if (auto step = brow_thickness_step(record.faces, width, height, params.browThicknessLeft,
                                        params.browThicknessRight, chain.field_bytes))
      chain.steps.push_back(std::move(*step));
  if (neck_active(record, params)) {
    const auto head = neck_length_warp::measure_head_extent(record.faces, width, height, *record.body_pose);
    // Logged at planning time, because the warp itself happens later, band by band.
    log_info("[Warp] 脖子长度(分带, head_span=" + head_span_text(head) + ")");
    if (auto plan = neck_length_warp::plan_neck_length(width, height, *record.body_pose, params.neckLengthAdjust,
                                                       head)) {
      BandWarpStep step;
      step.name = "脖子长度";
      // The plan is copied into both callbacks, since the local optional ends with this block. low
      // and high start at the requested rows, so they are valid even if the call leaves them
      // alone.
      step.reads = [plan = *plan](std::uint32_t first, std::uint32_t last) {
        std::uint32_t low = first, high = last;
        neck_length_warp::neck_source_rows(plan, first, last, low, high);
        return span_of(low, high);
      };
      step.rows = [plan = *plan](const WorkingRgb& input, std::uint32_t input_first, std::uint32_t first,
                                 std::uint32_t last) {
        return neck_length_warp::warp_band_by_plan(input, input_first, plan, first, last);
      };
      chain.steps.push_back(std::move(step));
    }
  }
  for (LengthStep& length : length_steps(record, width, height, params)) {
    // A step without a row map changes nothing, so unlike in warp_lengths it leaves no trace here.
    if (!length.source) continue;
    BandWarpStep step;
    step.name = length.line;
    step.reads = [source = *length.source, width, height](std::uint32_t first, std::uint32_t last) {
      std::uint32_t low = first, high = last;
      body_length::row_source_span(source, width, height, first, last, low, high);
      return span_of(low, high);
    };
    // The source is moved here, after reads has taken its copy; with the two assignments swapped,
    // reads would copy a moved-from map.
    step.rows = [source = std::move(*length.source), height](const WorkingRgb& input, std::uint32_t input_first,
                                                            std::uint32_t first, std::uint32_t last) {
      return body_length::resample_band(input, input_first, height, source, first, last);
    };
    chain.steps.push_back(std::move(step));
  }
  log_info("[Warp] 分带变形: " + std::to_string(chain.steps.size()) + " 步, " + std::to_string(fields->size()) +
           " 个位移场");
  return chain;
}

const WarpFieldBuilders& WarpFieldBuilders::standard() {
  // Built on first use and kept for the whole run, so the reference returned stays valid; the
  // language makes this first initialisation thread-safe.
  static const WarpFieldBuilders builders{framed_face_field, standard_hair_field};
  return builders;
}

Result<WorkingRgb> run_warp_stage(WarpCache& cache, const WarpRecord& record, WorkingRgb image,
                                  const Params& params) {
  const auto start = WarpClock::now();
  // Fields and body flow are prepared first, from the size of the incoming image; the warps that
  // follow only read the cache.
  update_fields(cache, record, image.width, image.height, params);
  update_body_flow(cache, record, image.width, image.height, params);
  auto warped = warp_face_hair_body(cache, record, std::move(image), params);
  if (!warped) return warped.error();
  image = std::move(warped->image);
  // Runs on the image that face, hair and body have already changed. When it is active the chain
  // was refused, so the neck is still to come at this point.
  if (brow_thickness_active(params)) {
    const auto t_brow = WarpClock::now();
    const std::size_t faces =
        brow_thickness_warp(image, record.faces, params.browThicknessLeft, params.browThicknessRight);
    log_info("[Warp] 眉毛粗细(整图): " + std::to_string(faces) + " 张脸, " + ms_since(t_brow) + " ms");
  }
  // The neck is warped at most once: the chain has done it, or warp_neck does it now, or it is not
  // active.
  if (warped->neck_done)
    log_info("[Warp] 脖子长度: 已并入 GPU 链");
  else if (neck_active(record, params))
    image = warp_neck(std::move(image), record, params);
  // Comes last, so the row maps stretch the finished face, body and neck.
  image = warp_lengths(std::move(image), record, params);
  log_info("[Warp] 完成: " + ms_since(start) + " ms");
  return image;
}

}  // namespace zv::pipeline
