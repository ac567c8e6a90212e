#include "portrait_retouching/export/export_memory_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/image/raw/raw_develop.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/export/export_geometry.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/params/inference_needs.hpp"

namespace zv::retouch_export {

namespace {

// Beside the bands: the analyses' records, the steps' smaller planes and
// the allocator's slack. Beside the computation of a face's field, that
// computation's own smaller planes and slack.
constexpr uint64_t kBandedMarginBytes = 16ull << 20;
constexpr uint64_t kFaceFieldMarginBytes = 96ull << 20;

uint64_t mib(uint64_t bytes) { return bytes >> 20; }

bool on(float v) { return std::fabs(v) > 1e-5f; }

// Bytes per pixel the whole image's steps hold beside the usual look's,
// measured one step and one family of steps at a time on a 24-megapixel
// portrait with the program's allocator (resident high-water mark over the
// export). The stages run one after another (stage A's body steps, the
// warp, the skin stage, the colour steps), so the largest of them counts;
// the face's fields and what the body's leave stay until the colour steps. The skin stage's steps run one after another too, so its largest
// counts: every skin step at once measured 17.3.
constexpr uint64_t kSkinUnifyBytesPerPixel = 18;     // measured 17.6
constexpr uint64_t kBodySmoothingBytesPerPixel = 9;  // 8.7, in stage A beside the body steps
constexpr uint64_t kSkinGlowBytesPerPixel = 8;       // brightening 7.9, clarity 7.8
constexpr uint64_t kFaceWarpBytesPerPixel = 10;      // face and hair fields, 9.4
constexpr uint64_t kBodyWarpBytesPerPixel = 14;      // body flow and lengths, 13.1
constexpr uint64_t kBodyKeptBytesPerPixel = 10;      // of them left after the flow, 9.8 with every step
constexpr uint64_t kColourStepsBytesPerPixel = 4;    // dehaze, lens, noise, 3.7

// What each row worker adds while a body mask is made and used (stage A's
// body steps, the body tone unification): from 4 workers to 15 a
// 24-megapixel export with every step held 33 MiB more, one with the body's
// blemishes alone 5 MiB more.
constexpr uint64_t kBodyMaskWorkerBytes = 3ull << 20;

// Beside stage A's body steps the faces' smoothed crops and the face-protect
// mask's window: about 77 MiB whatever the photo's size, fitted with the
// bytes a pixel above to exports of 24 and 45 megapixels, one face and five.
constexpr uint64_t kBodyStepsBesideBytes = 80ull << 20;

bool body_reshaped(const bridge::PortraitRetouchParams& p) {
  return p.aiBodyReshaping > 0 || p.neckSlimming > 0 || p.armSlimming > 0 || p.waistSlimming > 0 ||
         p.legSlimming > 0 || on(p.neckLengthAdjust) || on(p.waistLengthAdjust) || on(p.upperBodyLengthAdjust) ||
         p.legLengthening > 0 || p.longLegs > 0;
}

// The face's and hair's fields: warp work beside the body's.
bool face_fields(bridge::PortraitRetouchParams p) {
  p.aiBodyReshaping = p.neckSlimming = p.armSlimming = p.waistSlimming = p.legSlimming = 0;
  p.neckLengthAdjust = p.waistLengthAdjust = p.upperBodyLengthAdjust = p.legLengthening = p.longLegs = 0;
  return params::warp_has_work(p);
}

// Bytes a whole-image export's stages hold at their peak.
uint64_t whole_stages_bytes(uint64_t pixels, const bridge::PortraitRetouchParams& p, bool faces) {
  const uint64_t workers = kBodyMaskWorkerBytes * uint64_t(std::max(1, parallel_threads()));
  const bool smoothing = p.retouchBodyDegree > 0;
  const uint64_t stage_a = smoothing || p.flawRemovalBodyDegree > 0
                               ? (kWholeBodyStepsBytesPerPixel + (smoothing ? kBodySmoothingBytesPerPixel : 0)) *
                                         pixels +
                                     kBodyStepsBesideBytes + workers
                               : 0;
  const uint64_t face = faces && face_fields(p) ? kFaceWarpBytesPerPixel : 0;
  const bool body = body_reshaped(p);
  const uint64_t warp = (kWholeImageBytesPerPixel + face + (body ? kBodyWarpBytesPerPixel : 0)) * pixels;
  // The skin stage and the colour steps, beside the fields the warp left.
  const uint64_t left = kWholeImageBytesPerPixel + face + (body ? kBodyKeptBytesPerPixel : 0);
  uint64_t skin = 0;
  if (p.skinBrightnessDegree > 0 || p.skinClarityDegree > 1e-5f) skin = kSkinGlowBytesPerPixel * pixels;
  if (p.skinToneUnifyBodyDegree > 0) skin = kSkinUnifyBytesPerPixel * pixels + workers;
  const bool colour_steps = p.dehaze > 0 || on(p.lensDistortion) || on(p.lensVignette) || p.lensDefringePurple > 0 ||
                            p.lensDefringeGreen > 0 || p.noiseReduction > 0 || p.colorNoiseReduction > 0 ||
                            p.grainAmount > 0;
  const uint64_t later = left * pixels + std::max(skin, colour_steps ? kColourStepsBytesPerPixel * pixels : 0);
  return std::max({stage_a, warp, later});
}

std::string plan_head(uint32_t w, uint32_t h, uint64_t whole, uint64_t resident, uint64_t budget) {
  char text[200];
  std::snprintf(text, sizeof text, "[export/plan] %ux%u (%.1f MP): 整图约需 %llu MiB，已占 %llu MiB，预算 %llu MiB，", w,
                h, double(w) * h / 1e6, (unsigned long long)mib(whole), (unsigned long long)mib(resident),
                (unsigned long long)mib(budget));
  return text;
}

}  // namespace

uint64_t analysis_run_bytes() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool wide = __builtin_cpu_supports("avx512f");
#else
  static const bool wide = false;
#endif
  return wide ? kAnalysisRunBytesWideBlocks : kAnalysisRunBytesNarrowBlocks;
}

uint64_t whole_need_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p, bool faces) {
  return whole_stages_bytes(uint64_t(width) * height, p, faces);
}

uint64_t before_stages_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p,
                             bool camera_raw, bool banded, std::size_t faces) {
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t develop =
      !camera_raw ? 0
      : image_utils::demosaics_by_tiles(width, height) ? kRawDecodeBytesPerPixel * pixels
                                                       : kRawFineDecodeBytesPerPixel * pixels;
  const params::InferenceNeeds needs = params::inference_needs(p);
  const bool analyses = needs[params::Need::Faces] || needs[params::Need::SkinSegmentation] ||
                        needs[params::Need::BodyKeypoints] || needs[params::Need::BodyBlemish];
  if (!analyses) return develop;
  const uint64_t held = !banded ? (3 + 12) * pixels : camera_raw ? (3 + kRawSamplesBytesPerPixel) * pixels : 3 * pixels;
  const bool face_runs = needs[params::Need::Landmarks106] || needs[params::Need::FaceParsing] ||
                         needs[params::Need::HairParsing];
  const uint64_t beside =
      face_runs && faces > 1 ? (std::min<uint64_t>(faces, kFacesAnalysedAtOnce) - 1) * kFaceAnalysedBesideBytes : 0;
  return std::max(develop, held + analysis_run_bytes() + beside + kAnalysisBytesPerPixel * pixels);
}

void count_faces_found(ExportPlan& plan, uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p,
                       bool camera_raw, std::size_t faces) {
  const uint64_t before = before_stages_bytes(width, height, p, camera_raw, plan.banded, faces);
  if (before <= plan.before_stages_bytes) return;
  plan.before_stages_bytes = before;
  plan.need_bytes = std::max(plan.need_bytes, before);
  const std::string line = "[export/plan] " + std::to_string(faces) + " 张人脸同时分析，分析阶段约需 " +
                           std::to_string(mib(before)) + " MiB";
  if (plan.over_budget.empty() && plan.resident_bytes + plan.need_bytes > plan.budget_bytes) {
    plan.over_budget = "仍超出预算：多张人脸同时分析（模型推理与原图）定下内存下限";
    ZV_LOG_WARN(kServiceTarget, line + "，" + plan.over_budget);
  } else {
    ZV_LOG_INFO(kServiceTarget, line);
  }
}

uint64_t banded_need_bytes(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p,
                           uint32_t band_rows, uint64_t face_crop_bytes) {
  const color_grading::ColorGradeParams colour = params::color_params_from_retouch(p);
  const uint64_t luminance_halo = color_grading::band_luminance_halo_rows(colour, width, height);
  const uint64_t rows = std::min<uint64_t>(band_rows, height);
  // The most rows a band grades (its halo, and for the lens stage the rows
  // its distortion resamples), and the most rows before a band's first
  // that it reads.
  uint64_t graded_rows = 0, behind = 0;
  for (uint32_t y0 = 0; y0 < height; y0 += uint32_t(rows)) {
    const uint32_t y1 = uint32_t(std::min<uint64_t>(height, y0 + rows));
    const color_grading::RowSpan in = color_grading::band_input_rows(colour, width, height, {y0, y1});
    graded_rows = std::max<uint64_t>(graded_rows, in.last - in.first);
    behind = std::max<uint64_t>(behind, y0 - std::min(y0, in.first));
  }
  const uint64_t luminance_rows = std::min<uint64_t>(graded_rows + 2 * luminance_halo, height);
  const uint64_t w = width;
  // The photo (the result in its place) and the finished rows waiting
  // until no later band reads the source rows under them.
  const uint64_t held = 3 * w * height + 3 * w * std::min<uint64_t>(rows + behind + luminance_halo, height);
  // A band through the skin stage: its float rows and their 8-bit source;
  // beside the body smoothing or blemish removal, the layer's rows, the body
  // mask's planes (skin, protect, cleaned, blurred) and the feather; beside the body
  // unification, its mask's planes. Then through the grading: the tone
  // block's planes, a stage's output and the sharpening's. The grading holds
  // the most, and the skin stage no more but for the body steps with the
  // unification's planes beside them: set 5 to 12 % above the bands' peaks
  // measured at 24, 45 and 100 megapixels.
  const bool body_unified = (p.retouchBodyDegree > 0 || p.flawRemovalBodyDegree > 0) && p.skinToneUnifyBodyDegree > 0;
  const uint64_t band = (body_unified ? 41 : 37) * w * graded_rows;
  // The faces' finished crops are held whole beside the bands.
  const uint64_t beside = kBandedMarginBytes + face_crop_bytes;
  // A warped band reads stage A's rows around where its content came from:
  // across the torso the waist and upper-body stretches read up to 7 % of
  // the height more, the neck up to 5 %, the face fields a face's share.
  // Those rows in floats, their 8-bit copy and a step's output, before the
  // band goes on (beside the body reshaping's band of flow while it is
  // made: five floats a pixel, the slimming flow's gathered and smoothed
  // two each and the protect mask's one); the finished rows wait for their
  // photo rows up to the legs' shift, a tenth of the height.
  uint64_t warp = 0, waiting = 0;
  if (params::warp_has_work(p)) {
    const bool torso = std::fabs(p.waistLengthAdjust) > 1e-6f || std::fabs(p.upperBodyLengthAdjust) > 1e-6f;
    const uint64_t reach = torso ? height * 7 / 100 : std::fabs(p.neckLengthAdjust) > 1e-6f ? height / 20 : height / 32;
    const bool body = p.aiBodyReshaping > 0 || p.neckSlimming > 0 || p.armSlimming > 0 || p.waistSlimming > 0 ||
                      p.legSlimming > 0;
    warp = (body ? 3 * 4 + 5 * 4 : 3 * 4 + 3 + 3 * 4) * w * std::min<uint64_t>(graded_rows + reach, height);
    waiting = 3 * w * (height / 10);
  }
  if (!luminance_halo) return held + waiting + std::max(band, warp) + beside;
  // The normalised luminance the smoothing reads stays beside every step,
  // with the band's smoothed rows; the guided filter adds four planes over
  // it at its widest, beside the band's float rows (what sets the peak of
  // small bands of a large photo: 100 megapixels in 512 rows).
  const uint64_t window = 4 * w * luminance_rows;
  const uint64_t filtered = 5 * window + 12 * w * graded_rows;
  return held + waiting + std::max({filtered, window + 4 * w * graded_rows + band, window + warp}) + beside;
}

ExportPlan plan_export(uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p, bool camera_raw,
                       uint64_t resident_bytes, uint64_t budget_bytes) {
  ExportPlan plan;
  plan.resident_bytes = resident_bytes;
  plan.budget_bytes = budget_bytes;
  plan.before_stages_bytes = before_stages_bytes(width, height, p, camera_raw, false);
  const uint64_t whole = std::max(whole_need_bytes(width, height, p), plan.before_stages_bytes);
  plan.need_bytes = whole;
  const std::string head = plan_head(width, height, whole, resident_bytes, budget_bytes);
  if (resident_bytes + whole <= budget_bytes) {
    ZV_LOG_INFO(kServiceTarget, head + "整图执行");
    return plan;
  }
  plan.banded = true;
  // The development and the analyses are over before the bands start.
  const uint64_t pixels = uint64_t(width) * height;
  plan.before_stages_bytes = before_stages_bytes(width, height, p, camera_raw, true);
  // Through the bands a RAW's samples stand where the photo's bytes were,
  // given back behind the bands as the finished rows take their place:
  // counted beside the photo, what they hold more than it. Before the bands
  // both are whole, but no band's buffers are.
  plan.source_bytes = camera_raw ? (kRawSamplesBytesPerPixel - 3) * pixels : 0;
  for (uint32_t rows = kLargestBandRows; rows >= kSmallestBandRows; rows /= 2) {
    plan.band_rows = rows;
    plan.need_bytes = std::max(banded_need_bytes(width, height, p, rows) + plan.source_bytes, plan.before_stages_bytes);
    if (resident_bytes + plan.need_bytes <= budget_bytes) break;
  }
  const bool fits = resident_bytes + plan.need_bytes <= budget_bytes;
  const std::string tail = "分带执行，每带 " + std::to_string(plan.band_rows) + " 行，约需 " +
                           std::to_string(mib(plan.need_bytes)) + " MiB";
  if (fits) {
    ZV_LOG_INFO(kServiceTarget, head + tail);
    return plan;
  }
  const uint64_t develop = before_stages_bytes(width, height, bridge::PortraitRetouchParams{}, camera_raw, true);
  if (camera_raw && develop == plan.need_bytes)
    plan.over_budget = "仍超出预算：RAW 显影（整幅 16 位图）定下内存下限";
  else if (plan.before_stages_bytes == plan.need_bytes)
    plan.over_budget = "仍超出预算：人脸与皮肤分析（模型推理与原图）定下内存下限";
  else if (plan.source_bytes)
    plan.over_budget = "仍超出预算：原图的 8 位缓冲与 RAW 的 16 位样本定下内存下限";
  else
    plan.over_budget = "仍超出预算：原图的 8 位缓冲定下内存下限";
  ZV_LOG_WARN(kServiceTarget, head + tail + "，" + plan.over_budget);
  return plan;
}

void count_analyses(ExportPlan& plan, uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p,
                    bool camera_raw, uint64_t resident_bytes, bool faces) {
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t photo =
      !plan.banded ? (3 + 12) * pixels : camera_raw ? (3 + kRawSamplesBytesPerPixel) * pixels : 3 * pixels;
  const uint64_t before = plan.resident_bytes + photo;
  plan.kept_bytes = resident_bytes > before ? resident_bytes - before : 0;
  const uint64_t stages = plan.banded ? banded_need_bytes(width, height, p, plan.band_rows) + plan.source_bytes
                                      : whole_need_bytes(width, height, p, faces);
  plan.need_bytes = std::max(plan.before_stages_bytes, plan.kept_bytes + stages);
  const std::string line = "[export/plan] 分析后常驻增加 " + std::to_string(mib(plan.kept_bytes)) +
                           " MiB（模型会话与分析结果），约需 " + std::to_string(mib(plan.need_bytes)) + " MiB";
  if (plan.over_budget.empty() && plan.resident_bytes + plan.need_bytes > plan.budget_bytes && !plan.banded) {
    plan.over_budget = "仍超出预算：整图执行已开始，模型会话与分析结果常驻定下内存下限";
    ZV_LOG_WARN(kServiceTarget, line + "，" + plan.over_budget);
  } else {
    ZV_LOG_INFO(kServiceTarget, line);
  }
}

void count_face_fields(ExportPlan& plan, uint32_t width, uint32_t height, uint64_t held_bytes,
                       uint64_t frame_pixels) {
  if (!plan.banded || frame_pixels == 0) return;
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t photo = plan.source_bytes ? (3 + kRawSamplesBytesPerPixel) * pixels : 3 * pixels;
  plan.face_fields_bytes = photo + plan.kept_bytes + held_bytes + kFaceFieldFrameBytesPerPixel * frame_pixels +
                           kFaceFieldMarginBytes;
  plan.need_bytes = std::max(plan.need_bytes, plan.face_fields_bytes);
  ZV_LOG_INFO(kServiceTarget, "[export/plan] 人脸位移场计算约需 " + std::to_string(mib(plan.face_fields_bytes)) +
                                  " MiB（最大计算范围 " + std::to_string(frame_pixels / 1000000) + " MP）");
}

void refit_band_rows(ExportPlan& plan, uint32_t width, uint32_t height, const bridge::PortraitRetouchParams& p,
                     uint64_t face_crop_bytes, uint64_t blemish_bytes) {
  if (!plan.banded || plan.rows_fixed) return;
  const uint64_t extra = blemish_bytes + plan.kept_bytes;
  const uint32_t before = plan.band_rows;
  while (plan.band_rows > kSmallestBandRows &&
         plan.resident_bytes + banded_need_bytes(width, height, p, plan.band_rows, face_crop_bytes) +
                 plan.source_bytes + extra >
             plan.budget_bytes)
    plan.band_rows /= 2;
  // What came before the stages stays the export's peak when it was higher.
  const uint64_t bands =
      banded_need_bytes(width, height, p, plan.band_rows, face_crop_bytes) + plan.source_bytes + extra;
  plan.need_bytes = std::max({bands, plan.before_stages_bytes, plan.face_fields_bytes});
  const std::string blemishes =
      blemish_bytes ? "，全身祛瑕疵像素 " + std::to_string(mib(blemish_bytes)) + " MiB" : std::string();
  const std::string line = "[export/plan] 人脸小图共 " + std::to_string(mib(face_crop_bytes)) + " MiB" + blemishes +
                           "，每带" + (plan.band_rows != before ? "改为 " : " ") + std::to_string(plan.band_rows) +
                           " 行，约需 " + std::to_string(mib(plan.need_bytes)) + " MiB";
  const bool over = plan.resident_bytes + plan.need_bytes > plan.budget_bytes;
  if (over && plan.face_fields_bytes > std::max(bands, plan.before_stages_bytes)) {
    plan.over_budget = "仍超出预算：人脸变形位移场的计算（人脸范围内的解析图与位移场）定下内存下限";
    ZV_LOG_WARN(kServiceTarget, line + "，" + plan.over_budget);
  } else if ((extra > 0 || face_crop_bytes > kFaceCropAllowanceBytes) && over) {
    // Over the budget without the crops' excess, plan_export has said why.
    plan.over_budget = std::string("仍超出预算：人脸小图（磨皮后的人脸、亮眼区域与人脸保护区）") +
                       (blemish_bytes ? "、全身祛瑕疵像素" : "") + (plan.kept_bytes ? "与分析后常驻内存" : "") +
                       "定下内存下限";
    ZV_LOG_WARN(kServiceTarget, line + "，" + plan.over_budget);
  } else {
    ZV_LOG_INFO(kServiceTarget, line);
  }
}

std::string over_budget_note(const ExportPlan& plan) {
  if (plan.over_budget.empty()) return {};
  static const std::string kLead = "仍超出预算：";
  const std::string why =
      plan.over_budget.starts_with(kLead) ? plan.over_budget.substr(kLead.size()) : plan.over_budget;
  return "导出约需 " + std::to_string(mib(plan.resident_bytes + plan.need_bytes)) + " MiB，超出内存预算 " +
         std::to_string(mib(plan.budget_bytes)) + " MiB：" + why;
}

std::size_t defringe_hold_pixels(const ExportPlan& plan) {
  const uint64_t used = plan.resident_bytes + plan.need_bytes;
  const uint64_t left = plan.budget_bytes > used ? plan.budget_bytes - used : 0;
  return std::size_t(std::min(left, kDefringeHoldBytes) / kDefringeHeldPixelBytes);
}

}  // namespace zv::retouch_export
