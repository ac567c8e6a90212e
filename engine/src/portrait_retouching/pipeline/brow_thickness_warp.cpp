#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"

namespace zv::pipeline {

void brow_thickness_warp(WorkingRgb&, std::span<const bridge::FaceDetection>, float, float) {}

}  // namespace zv::pipeline
