/*
 * Takes one photo from its path to a written file: the header gives a memory plan, the decoded
 * picture goes through detection and the analyses, and the stages then run either band by band or
 * on the whole float image. ExportState carries the sanitized values, the analyses' results and
 * the stage records from step to step, while the plan is corrected beside it once the faces and
 * the memory in use are known. The order of the steps keeps the peak down: large buffers are moved
 * on or dropped before the next phase needs room.
 */
#include "portrait_retouching/export/export_pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/retouch_source_decode.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/large_block_allocator.hpp"
#include "common/log/log.hpp"
#include "common/system/resident_memory.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/detection.hpp"
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/export/export_file.hpp"
#include "portrait_retouching/export/export_gpu_chain.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/params/retouch_params_sanitize.hpp"
#include "portrait_retouching/face_inference/session_precompute.hpp"
#include "portrait_retouching/preview/analysis_turn.hpp"
#include "portrait_retouching/preview/session_analysis.hpp"
#include "common/log/elapsed.hpp"

namespace zv::retouch_export {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kParamsTarget = "zorvik_ai_native::portrait_retouching::params";
constexpr const char* kSessionTarget = "zorvik_ai_native::portrait_retouching::orchestration::session_manager";
constexpr float kFaceScoreThreshold = 0.5f;


std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

Result<std::vector<bridge::FaceDetection>> detect_export_faces(const Rgb8Image& picture) {
  const Clock::time_point t0 = Clock::now();
  auto handle = model_registry::get_model_handle("face_detection");
  // A missing handle, one of another kind and one without a slot all give the same text; the
  // handle is tested first because the other two tests read through it.
  if (!handle || handle->kind != ModelKind::FaceDetection || !handle->slot) return make_error("人脸检测模型未加载");
  auto faces = face_cluster::detection::detect_faces_in_shared_image(*handle->slot, picture, picture.width, picture.height,
                                                          kFaceScoreThreshold);
  if (!faces) return faces.error();
  ZV_LOG_INFO(kSessionTarget,
              "[cache/export] 人脸检测: " + std::to_string(faces->size()) + " 个, " + ms_since(t0) + " ms");
  return faces;
}

// The analyses the values need after detection: landmarks, parsing, skin
// segmentation, body keypoints and flow, whole-body blemishes.
Status run_precompute(ExportState& state, const params::PortraitModels& models, const Rgb8Image& rgb) {
  using params::Need;
  // Stays false when none of these seven is needed. Faces is left out because the caller records
  // detection as a stage of its own. The flag affects just the record: the precompute call below
  // is made either way.
  bool any = false;
  for (Need n : {Need::Landmarks106, Need::FaceParsing, Need::HairParsing, Need::SkinSegmentation,
                 Need::BodyKeypoints, Need::BodyFlow, Need::BodyBlemish})
    any = any || state.needs[n];
  retouch_preview::RetouchState& r = state.retouch;
  face_inference::OtherAnalyses steps = face_inference::OtherAnalyses::installed();
  // Reads a flag that export_retouched_image sets right after decoding, so that must come before
  // this call.
  if (!r.export_blemish_search) steps.find_flaws = {};
  auto pre = face_inference::precompute_session_inference(retouch_preview::precompute_models(models), rgb,
                                                          r.inference.faces, state.needs, steps);
  if (!pre) return pre.error();
  r.inference.precompute = std::move(*pre);
  state.record(kStagePrecompute, any ? StageOutcome::Ran : StageOutcome::NotNeeded);
  return ok_status();
}

// Both roads consume the image. The GPU chain does skin and colour in one go, and its result is
// returned as it is, an error included: the image has been moved into it, so the CPU road could
// not start from here afterwards.
Result<WorkingRgb> skin_and_colour(ExportState& state, WorkingRgb image,
                                   const color_grading::ColorGradeParams& colour) {
  const std::string skip = resident_chain_skip_reason(state.params);
  if (skip.empty()) return run_export_gpu_chain(state, std::move(image), colour);
  ZV_LOG_INFO(kExecutorTarget, "[export] GPU 驻留链跳过: " + skip);
  auto skin = run_skin_stage(state, std::move(image));
  if (!skin) return skin.error();
  // The grading below gets the image and its colour values but not the state, so the caches can go
  // before it starts.
  release_inference_caches(state);
  state.record(kStageColor, StageOutcome::Ran);
  return color_grading::grade_colors_for_export(std::move(*skin), colour);
}

// The plan from the photo's header; the whole image when the header does
// not read (the decode then says why).
ExportPlan plan_for(const ExportRequest& request, const bridge::PortraitRetouchParams& sanitized) {
  auto dims = image_utils::image_dimensions(request.source_path);
  if (!dims) return ExportPlan{};
  // The stages see the reduced picture, so the plan is made for that size: 6000x4000 with a limit
  // of 3000 is planned as 3000x2000, 6 megapixels instead of 24.
  const auto [w, h] = image_utils::scale_to_long_side(dims->first, dims->second, request.max_long_side);
  const bool raw = image_utils::is_camera_raw_path(request.source_path);
  ExportPlan plan = plan_export(w, h, sanitized, raw, system::resident_bytes(), request.memory_budget_bytes);
  // A reduced RAW has no 16-bit samples for the bands to read.
  if (plan.banded && raw && (w != dims->first || h != dims->second)) {
    ZV_LOG_WARN(kServiceTarget, "[export/plan] 缩小导出的 RAW 整图执行：「RAW 显影」需整图，定下内存下限");
    // Built afresh so that no band height or banded estimate survives in it; what the process held
    // and the budget are the two values carried over.
    ExportPlan whole;
    whole.resident_bytes = plan.resident_bytes;
    whole.budget_bytes = plan.budget_bytes;
    // Developed at the sensor's size before the reduction.
    whole.before_stages_bytes = before_stages_bytes(dims->first, dims->second, sanitized, true, false);
    // The greater of the two and not their sum, since the development is over before the stages
    // start: 900 MiB for developing and 300 MiB for the stages make a need of 900 MiB. With 700
    // MiB already resident that is 1600 MiB, over a budget of 1536.
    whole.need_bytes = std::max(whole_need_bytes(w, h, sanitized), whole.before_stages_bytes);
    whole.floor_stage = "RAW 显影";
    if (whole.resident_bytes + whole.need_bytes > whole.budget_bytes)
      whole.over_budget = "仍超出预算：缩小导出的 RAW 显影需整图，定下内存下限";
    return whole;
  }
  // A requested height never turns a whole-image plan into a banded one; it just replaces the
  // height of a plan that is banded already.
  if (request.band_rows && plan.banded) {
    plan.band_rows = request.band_rows;
    plan.rows_fixed = true;
  }
  return plan;
}

}  // namespace

Result<ExportOutcome> export_retouched_image(const ExportRequest& request) {
  const Clock::time_point total = Clock::now();
  // The plan counts what the export holds, not freed blocks kept beside it.
  const onnx_runtime::BlocksNotKept not_kept;
  // Comes before the header is read, so a bad crop costs no decoding or analysis.
  if (auto crop = check_export_crop(request.crop); !crop) return crop.error();
  ExportState state;
  state.params = request.params;
  params::sanitize_retouch_params(state.params);

  ExportPlan plan = plan_for(request, state.params);
  const Clock::time_point read = Clock::now();
  // A photo wanted at a quarter of its side or less (a thumbnail) is decoded
  // as the preview decodes it, at TurboJPEG's reduced scale: the whole-size
  // decode held some 150 MiB of a 24-megapixel JPEG and took 100-400 ms of
  // each thumbnail.
  const bool small = request.max_long_side && !plan.banded && !image_utils::is_camera_raw_path(request.source_path);
  // The last argument is true for a whole-image plan, the road below that takes source->working;
  // the banded road starts from the 8-bit picture and the raw samples in the state.
  auto source = small ? image_utils::decode_retouch_preview_source(request.source_path, request.max_long_side)
                      : image_utils::decode_retouch_source(request.source_path, request.max_long_side, !plan.banded);
  if (!source) return source.error();
  if (source->reduced)
    ZV_LOG_INFO(kServiceTarget, "导出缩放: " + size_text(source->decoded_width, source->decoded_height) + " -> " +
                                    size_text(source->rgb8.width, source->rgb8.height));
  ZV_LOG_INFO(kServiceTarget, "[perf] 导出-读图: " + ms_since(read) + " ms");
  // The program's allocator keeps freed pages for a while: the decoder's
  // buffers (a RAW's development above all) would stay resident under the
  // analyses that follow.
  system::release_free_heap();
  // Copied now because rgb8 is moved into the state further down, while the file writer still
  // needs the size before cropping at the very end.
  const uint32_t working_width = source->rgb8.width, working_height = source->rgb8.height;
  // In a thumbnail a blemish is under a pixel: the searches were most of
  // each synced photo's thumbnail, seconds of it, beside the photos shown.
  state.retouch.export_blemish_search = std::max(working_width, working_height) > kThumbnailLongSide;
  if (!state.retouch.export_blemish_search) ZV_LOG_INFO(kServiceTarget, "[export] 缩略图不搜索瑕疵");

  const Clock::time_point inference = Clock::now();
  {
    auto models = params::check_portrait_models();
    if (!models) return models.error();
    state.needs = params::inference_needs(state.params);
    // Never beside a preview session's analysis, and after any that waits.
    std::optional<retouch_preview::AnalysisTurn::Held> turn;
    // An export that needs no analysis takes no turn, so a colour-only export does not wait behind
    // a preview. A turn taken is given back at the end of this block, together with the models.
    if (std::find(state.needs.flags.begin(), state.needs.flags.end(), true) != state.needs.flags.end())
      turn = retouch_preview::AnalysisTurn::instance().take(0, {});
    ZV_LOG_INFO(kParamsTarget, "[cache/export] 推理需求: " + params::skipped_needs_text(state.needs));
    if (state.needs[params::Need::Faces]) {
      auto faces = detect_export_faces(source->rgb8);
      if (!faces) return faces.error();
      state.retouch.inference.faces = std::move(*faces);
      state.record(kStageFaceDetection, StageOutcome::Ran);
      count_faces_found(plan, working_width, working_height, state.params, source->raw,
                        state.retouch.inference.faces.size());
    } else {
      state.record(kStageFaceDetection, StageOutcome::NotNeeded);
    }
    if (auto pre = run_precompute(state, *models, source->rgb8); !pre) return pre.error();
  }  // the model set is released here
  system::release_free_heap();  // the analyses' inputs and outputs, before the stages'
  // The resident figure is read after the block has closed and the heap is released; read earlier,
  // it would count the models and freed buffers as memory kept under every stage.
  count_analyses(plan, working_width, working_height, state.params, source->raw, system::resident_bytes(),
                 !state.retouch.inference.faces.empty());
  const std::size_t face_count = state.retouch.inference.faces.size();
  ZV_LOG_INFO(kServiceTarget, "[perf] 导出-推理缓存(流式人脸): " + ms_since(inference) + " ms, " +
                                  std::to_string(face_count) + " 脸");

  const Clock::time_point pipeline_total = Clock::now();
  // One empty slot per detected face in both lists, so their length agrees with inference.faces;
  // with no faces both are empty.
  state.retouch.face_smoothing_outputs.assign(face_count, std::nullopt);
  state.retouch.export_face_records.assign(face_count, std::nullopt);
  state.retouch.export_source_rgb = std::move(source->rgb8);
  state.raw_samples = std::move(source->raw_samples);
  const Clock::time_point pipeline = Clock::now();
  Rgb8Image finished;
  if (plan.banded) {
    // The bands return a finished 8-bit picture, so this road has no grading or conversion of its
    // own here.
    auto banded = run_banded_stages(state, plan);
    if (!banded) return banded.error();
    ZV_LOG_INFO(kExecutorTarget, "[pipeline/export] 完成: " + ms_since(pipeline) + " ms");
    finished = std::move(*banded);
  } else {
    WorkingRgb image = std::move(source->working);
    auto staged = run_stage_a(state, std::move(image));
    if (!staged) return staged.error();
    staged = run_warp_stage(state, std::move(*staged));
    if (!staged) return staged.error();
    // The warp has run, so the flow and the pose are dropped before the skin and colour steps
    // allocate. A later step on this road must not read them.
    state.retouch.inference.precompute.fbbr_flow.reset();
    state.retouch.inference.precompute.body_pose.reset();
    system::release_free_heap();
    staged = skin_and_colour(state, std::move(*staged), params::color_params_from_retouch(state.params));
    if (!staged) return staged.error();
    ZV_LOG_INFO(kExecutorTarget, "[pipeline/export] 完成: " + ms_since(pipeline) + " ms");
    finished = working_rgb::to_srgb8(*staged);
    staged = make_error("released");  // frees the float image before encoding
  }
  ZV_LOG_INFO(kServiceTarget, "[perf] 导出-管线执行: " + ms_since(pipeline_total) + " ms");
  ExportOutcome outcome;
  // The records have to leave the state first: the reset below drops them along with the photo,
  // the raw samples and the analyses.
  outcome.stages = std::move(state.stages);
  outcome.plan = plan;
  state = ExportState{};

  gpu::clear_buffer_pool();
  system::release_free_heap();
  // Cropping comes after the stages, which therefore work on the full frame, and the crop's
  // fractions apply to the finished picture.
  finished = apply_export_geometry(std::move(finished), request.crop);
  auto written = write_export_file(finished, request.source_path, request.output_path, request.jpeg_quality,
                                   working_width, working_height);
  if (!written) return written.error();
  // The writer's path is reported and not the requested one, since the two can differ in their
  // ending.
  outcome.final_path = std::move(*written);
  system::trim_working_set();
  ZV_LOG_INFO(kServiceTarget, "[perf] 导出-总耗时: " + ms_since(total) + " ms");
  return outcome;
}

}  // namespace zv::retouch_export
