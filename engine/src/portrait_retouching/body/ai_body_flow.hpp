#pragma once

// The full-image body flow from the `fbbr` model's 256 × 256 flow over the
// padded person crop, on the CPU: the flow sampled onto the person's box and
// scaled to pixels, faded out over a frame of a third of the box on every
// side, shortened by 3 pixels (shorter vectors vanish), plus the slimming
// flow when asked for.

#include <cstdint>
#include <vector>

#include "portrait_retouching/body/extra_flow.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::fbbr {

using face_inference::FbbrCrop;

// The model result a session keeps: the flow (y × 512 + x × 2 + channel),
// the crop it covers and the size of the analysed image.
struct FbbrFlowResult {
  std::vector<float> flow;
  FbbrCrop crop;
  uint32_t img_w = 0, img_h = 0;
};

struct DiffuseGeometry {
  uint32_t diffuse_w = 1, diffuse_h = 1;
  float scale_x = 0, scale_y = 0;
};
DiffuseGeometry diffuse_geometry(const FbbrCrop& crop, float strength);

// Rows of the box flow: the model flow sampled at the box's pixels of the
// padded crop, in pixels.
void upsample_model_flow_rows(float* box_row, uint32_t r, const FbbrFlowResult& model, const DiffuseGeometry& g);
// The box row image row y takes (the frame repeats the box's edge rows),
// or -1 outside the frame.
int64_t frame_box_row(uint32_t y, const FbbrFlowResult& model, const DiffuseGeometry& g);
// Rows of the image flow: the box flow placed at the box, faded out over
// the frame; `box_row` is the box row frame_box_row names for y.
void diffuse_frame_rows(float* out_row, uint32_t y, const float* box_row, const FbbrFlowResult& model,
                        const DiffuseGeometry& g);
// Shortens every vector by 3 pixels.
void filter_flow_by_magnitude(float* row, uint32_t width);

// Rows first … last − 1 of the model's part of the image flow (img_w × 2
// values a row): no plane of the box or the frame is held, so a band of
// rows costs only its own.
std::vector<float> ai_flow_rows(const FbbrFlowResult& model, float strength, uint32_t first, uint32_t last);

// Adds `extra` to `flow`, value by value, as far as both reach.
void add_flow(std::vector<float>& flow, const std::vector<float>& extra);

// img_w × img_h × 2; the slimming flow is added only when `extra` is set.
std::vector<float> ai_body_flow_cpu(const FbbrFlowResult& model, float strength, const BodyPose& pose,
                                    const SlimmingStrengths& slimming, const FloatMask* face_protect_mask,
                                    bool extra);

}  // namespace zv::fbbr
