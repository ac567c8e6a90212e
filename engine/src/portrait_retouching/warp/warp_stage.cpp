#include "portrait_retouching/warp/warp_stage.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "common/image/masks/face_parsing_batch.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/elapsed.hpp"
#include "portrait_retouching/warp/face_hair_warp.hpp"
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
  v.browThicknessLeft = v.browThicknessRight = 0;
  return v;
}

bool face_fields_active(const FaceShapeValues& key) {
  FaceShapeValues rest = key;
  rest.faceSlimmingDegree = 0;
  // NaN counts as set, like any other value that is not 0.
  return key.faceSlimmingDegree > 0 || !(rest == FaceShapeValues{});
}

std::array<float, 4> hair_key(const Params& p) {
  return {p.hairCrownAdjust, p.hairVolumeLeft, p.hairVolumeRight, p.hairlineAdjust};
}

bool any_non_zero(const std::array<float, 4>& values) {
  for (float v : values)
    if (v != 0.0f) return true;
  return false;
}

const std::vector<bridge::F32Pair>* dense_landmarks(const bridge::FaceDetection& face) {
  if (!face.landmarks || !face.landmarks->densePoints) return nullptr;
  return &*face.landmarks->densePoints;
}

constexpr std::array<std::uint64_t, 6> kFaceFieldClasses = {1, 2, 3, 4, 5, 6};

const WarpFieldBuilders& builders_of(const WarpRecord& record) {
  return record.builders ? *record.builders : WarpFieldBuilders::standard();
}

void build_face_fields(WarpCache& cache, const WarpRecord& record, std::uint32_t width, std::uint32_t height,
                       const FaceShapeValues& values) {
  const auto start = WarpClock::now();
  cache.face_fields.clear();
  cache.face_field_faces.clear();
  for (std::size_t i = 0; i < record.faces.size(); ++i) {
    const bridge::FaceDetection& face = record.faces[i];
    if (!dense_landmarks(face)) continue;
    std::span<const face_slimming::Vec2> mesh;
    if (i < record.face_mesh.size()) mesh = record.face_mesh[i];
    auto field = builders_of(record).face(width, height, face, mesh, values);
    if (field) {
      cache.face_fields.push_back(std::move(*field));
      cache.face_field_faces.push_back(i);
    }
  }
  log_info("[Warp] 脸位移场计算: " + ms_since(start) + " ms (" + std::to_string(cache.face_fields.size()) + " 张脸)");
}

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
std::optional<FaceDisplacementField> standard_face_field(std::uint32_t width, std::uint32_t height,
                                                         const bridge::FaceDetection& face,
                                                         std::span<const face_slimming::Vec2> mesh,
                                                         const FaceShapeValues& values) {
  const auto t_mask = WarpClock::now();
  std::optional<face_slimming::FaceParsingMasks> masks;
  if (face.faceParsing)
    masks = face_slimming::to_parsing_masks(
        models::expand_mask_batch(*face.faceParsing, kFaceFieldClasses, width, height));
  const std::string mask_ms = ms_since(t_mask);
  const auto t_disp = WarpClock::now();
  auto field = face_slimming::compute_face_displacement(width, height, *dense_landmarks(face), mesh, values,
                                                        masks ? &*masks : nullptr);
  log_info("[Warp] 脸位移明细: expand_mask=" + mask_ms + " ms, compute_disp=" + ms_since(t_disp) + " ms");
  return field;
}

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
  const Params& previous = record.previous ? *record.previous : params;
  const WarpCacheShape shape{width, height, record.faces.size()};

  const FaceShapeValues face_key = face_field_key(params);
  if (!face_fields_active(face_key) || record.faces.empty()) {
    cache.face_fields.clear();
    cache.face_field_faces.clear();
  } else if (face_key == face_field_key(previous) && !cache.face_fields.empty() && cache.face_fields_shape == shape) {
    log_info("[Warp] 脸位移场: 使用缓存");
  } else {
    build_face_fields(cache, record, width, height, face_key);
    cache.face_fields_shape = shape;
  }

  const std::array<float, 4> hair = hair_key(params);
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

bool brow_thickness_active(const Params& p) {
  return std::fabs(p.browThicknessLeft) > 1e-6f || std::fabs(p.browThicknessRight) > 1e-6f;
}

// Step 5: the export's GPU chain when it may run, else the per-step warps.
WorkingRgb warp_face_and_hair(const WarpCache& cache, const WarpRecord& record, WorkingRgb image,
                              const Params& params) {
  if (record.export_mode && !brow_thickness_active(params) && gpu::gpu_available()) {
    const auto merged = merge_face_hair_flows(cache.face_fields, cache.hair_fields, image.width, image.height);
    if (!merged) return image;
    auto chained = run_warp_gpu_chain(image, *merged);
    if (chained) return std::move(*chained);
    ZV_LOG_WARN(kPipelineTarget, "[Warp] GPU 链失败，回退逐次 warp: " + chained.message());
  }
  return warp_face_hair_merged(std::move(image), cache.face_fields, cache.hair_fields);
}

}  // namespace

const WarpFieldBuilders& WarpFieldBuilders::standard() {
  static const WarpFieldBuilders builders{standard_face_field, standard_hair_field};
  return builders;
}

Result<WorkingRgb> run_warp_stage(WarpCache& cache, const WarpRecord& record, WorkingRgb image,
                                  const Params& params) {
  const auto start = WarpClock::now();
  update_fields(cache, record, image.width, image.height, params);
  image = warp_face_and_hair(cache, record, std::move(image), params);
  if (brow_thickness_active(params))
    brow_thickness_warp(image, record.faces, params.browThicknessLeft, params.browThicknessRight);
  // Without a body pose the length warps leave the image as it is; their
  // lines still say that they ran.
  if (params.legLengthening > 0) log_info("[Warp] 增高(腰下拉长): " + ms_since(WarpClock::now()) + " ms");
  if (params.longLegs > 0) log_info("[Warp] 长腿(髋下向底、裁底): " + ms_since(WarpClock::now()) + " ms");
  log_info("[Warp] 完成: " + ms_since(start) + " ms");
  return image;
}

}  // namespace zv::pipeline
