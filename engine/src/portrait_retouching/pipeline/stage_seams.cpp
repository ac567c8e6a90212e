/*
 * Connects the session state to the warp and colour stages. Both warp entries build the same
 * record from the face meshes, the detected faces and the analysis results. run_warp_stage then
 * warps the image and, on success, leaves in the state the mask warps that match the fields now in
 * the warp cache; plan_band_warp returns a chain and does not touch state.reshaping. The colour
 * stage needs only its image, the converted parameters and a buffer to reuse.
 */
#include "portrait_retouching/pipeline/stage_seams.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/warp/band_warp.hpp"
#include "portrait_retouching/warp/field_resample.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"

namespace zv::pipeline {

namespace {

std::vector<face_slimming::Vec2> mesh_of(const face_inference::FaceCacheEntry& entry) {
  std::vector<face_slimming::Vec2> points;
  if (!entry.mesh_points) return points;
  points.reserve(entry.mesh_points->size());
  for (const auto& p : *entry.mesh_points) points.push_back({p.x, p.y});
  return points;
}

// The export builds its face records one at a time (stage A); a preview
// keeps them in the inference cache.
std::vector<std::vector<face_slimming::Vec2>> face_meshes(const retouch_preview::RetouchState& state) {
  std::vector<std::vector<face_slimming::Vec2>> meshes;
  if (state.export_mode) {
    // A null record still adds an empty mesh, so mesh i stays with record i.
    for (const auto& record : state.export_face_records)
      meshes.push_back(record ? mesh_of(*record) : std::vector<face_slimming::Vec2>{});
  } else {
    for (const auto& entry : state.inference.face_entries) meshes.push_back(mesh_of(entry));
  }
  return meshes;
}

// Copies the field into shared ownership: the returned function stays usable after the cache
// replaces its fields, and copies of the function share one field.
PlaneWarp plane_warp(const face_slimming::FaceDisplacementField& field) {
  auto held = std::make_shared<const face_slimming::FaceDisplacementField>(field);
  return [held](const FloatMask& mask) { return face_slimming::warp_plane_by_displacement(mask, *held); };
}

// Masks made on the unwarped photo follow the fields the image went through,
// each face's masks through that face's fields.
MaskReshaping reshaping_of(const WarpCache& cache, std::size_t faces) {
  MaskReshaping reshaping;
  const auto place = [faces](const std::vector<face_slimming::FaceDisplacementField>& fields,
                             const std::vector<std::size_t>& owners, std::vector<PlaneWarp>& out) {
    // Without fields, or with an owner list of another length, `out` stays empty rather than
    // pairing fields with the wrong faces.
    if (fields.empty() || owners.size() != fields.size()) return;
    // One slot per face, left as an empty function where no field belongs to the face: with 2
    // faces and a single field owned by face 1 the result is {empty, warp}.
    out.assign(faces, PlaneWarp{});
    for (std::size_t k = 0; k < fields.size(); ++k)
      if (owners[k] < faces) out[owners[k]] = plane_warp(fields[k]);
  };
  place(cache.face_fields, cache.face_field_faces, reshaping.face_fields);
  place(cache.hair_fields, cache.hair_field_faces, reshaping.hair_fields);
  return reshaping;
}

}  // namespace

namespace {

// The record the warp stage reads, and what it points into.
struct RecordOf {
  std::vector<std::vector<face_slimming::Vec2>> meshes;
  std::optional<fbbr::FbbrFlowResult> body_model;
  WarpRecord record;
};

// The record points at this object's own body_model, so the object lives on the heap, where
// handing over the unique_ptr does not move it. It points into `state` as well, so it must outlive
// neither.
std::unique_ptr<RecordOf> warp_record(retouch_preview::RetouchState& state,
                                      const bridge::PortraitRetouchParams& params) {
  auto of = std::make_unique<RecordOf>();
  of->meshes = face_meshes(state);
  const face_inference::SessionPrecompute& pre = state.inference.precompute;
  // The model flow is copied only when the body reshaping may read it.
  if (params.aiBodyReshaping > 0 && pre.fbbr_flow)
    of->body_model = fbbr::FbbrFlowResult{*pre.fbbr_flow, pre.fbbr_crop, pre.image_width, pre.image_height};
  of->record = WarpRecord{state.inference.faces, of->meshes, &state.last_params, state.export_mode};
  of->record.body_pose = pre.body_pose ? &*pre.body_pose : nullptr;
  of->record.body_model = of->body_model ? &*of->body_model : nullptr;
  of->record.face_protect_mask = &state.face_protect_mask;
  return of;
}

}  // namespace

Result<WorkingRgb> run_warp_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params) {
  const auto of = warp_record(state, params);
  auto warped = run_warp_stage(state.warp_cache, of->record, std::move(image), params);
  // Has to follow the warp, which updates the cache. Each success rebuilds the whole value, so a
  // run that used no fields clears the reshaping of the run before; a failure leaves the earlier
  // one in place.
  if (warped) state.reshaping = reshaping_of(state.warp_cache, state.inference.faces.size());
  return warped;
}

Result<BandWarpChain> plan_band_warp(retouch_preview::RetouchState& state, uint32_t width, uint32_t height,
                                     const bridge::PortraitRetouchParams& params) {
  const auto of = warp_record(state, params);
  // Picks the overload that takes the cache and a record, not this function again.
  return plan_band_warp(state.warp_cache, of->record, width, height, params);
}

Result<WorkingRgb> run_color_stage(const WorkingRgb& image, const bridge::PortraitRetouchParams& params,
                                   std::vector<float> spare) {
  return color_grading::grade_colors_reusing(image, zv::params::color_params_from_retouch(params),
                                            std::move(spare));
}

}  // namespace zv::pipeline
