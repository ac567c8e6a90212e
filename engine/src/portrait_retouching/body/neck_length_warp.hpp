#pragma once

// Neck length: the body axis between the shoulder line and the chin is
// scaled, the head moves along the axis by the difference, and the motion
// fades out above the head and sideways beyond it. The head's width across
// the axis comes from the largest face's parsing maps.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::neck_length_warp {

using face_inference::BodyPose;

struct HeadExtent {
  float width = 0;
  float centre = 0;  // lateral coordinate, or column without a neck axis
};

struct NeckLengthPlan {
  uint32_t width = 0, height = 0;
  float mx = 0, my = 0;  // shoulder midpoint
  float ux = 0, uy = 0;  // unit axis toward the nose
  float nx = 0, ny = 0;  // (−uy, ux)
  float neck_end = 0, neck_start = 0;
  float gain = 1;
  float fade_top = 0, fade_bottom = 0;
  float inner_half_width = 0, falloff = 1;
  float lateral_centre = 0;
};

struct Extent {
  float low = 0, high = 0;
};

// Columns x0 … x1 − 1 and rows y0 … y1 − 1, limited to the mask; pixels
// above 0.45.
std::optional<Extent> mask_column_extent(const FloatMask& mask, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
std::optional<Extent> mask_lateral_extent(const FloatMask& mask, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                          float mx, float my, float nx, float ny);

std::optional<HeadExtent> measure_head_extent(std::span<const bridge::FaceDetection> faces, uint32_t W, uint32_t H,
                                              const BodyPose& pose);

float effective_head_width(float head_width, float shoulder_width, uint32_t W);

// Images narrower than 58 pixels keep a falloff of 8 pixels.
std::optional<NeckLengthPlan> plan_neck_length(uint32_t W, uint32_t H, const BodyPose& pose, float neck_length_adjust,
                                               const std::optional<HeadExtent>& head);

std::pair<float, float> neck_flow_pixel(const NeckLengthPlan& plan, uint32_t x, uint32_t y);

// W × H × 2 backward flow, or none without a plan.
std::optional<std::vector<float>> neck_length_flow(uint32_t W, uint32_t H, const BodyPose& pose,
                                                   float neck_length_adjust, const std::optional<HeadExtent>& head);

// Bilinear on the image's own values. The flow must hold 2 × W × H values.
WorkingRgb warp_rows_by_flow(const WorkingRgb& image, std::span<const float> flow);

// The input rows [*low, *high) that output rows first … last − 1 of the
// plan's warp read.
void neck_source_rows(const NeckLengthPlan& plan, uint32_t first, uint32_t last, uint32_t& low, uint32_t& high);
// Rows first … last − 1 of warp_rows_by_flow over the plan's flow, from
// `band`, the input's rows from `band_first` on.
WorkingRgb warp_band_by_plan(const WorkingRgb& band, uint32_t band_first, const NeckLengthPlan& plan, uint32_t first,
                             uint32_t last);

}  // namespace zv::neck_length_warp
