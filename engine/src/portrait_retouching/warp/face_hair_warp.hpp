#pragma once

// All face and hair fields of an image applied in one step: added into one
// flow over the smallest rectangle inside the image that holds them (one GPU
// pass), or, without the GPU, applied field after field on the 8-bit image.
// Where fields overlap the GPU adds their displacements while the CPU
// composes them (each field samples the image the fields before it left).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::pipeline {

struct RoiFlow {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> flow;  // width × height pairs (dx, dy), row-major
};

using FieldList = std::span<const face_slimming::FaceDisplacementField>;

// Face fields, then hair fields, summed over the union of their parts
// inside the image. None without fields or when no field reaches into the
// image.
std::optional<RoiFlow> merge_face_hair_flows(FieldList face_fields, FieldList hair_fields, std::uint32_t image_width,
                                             std::uint32_t image_height);

// Whether any field reaches into the image, so that the warp below moves
// (and, on the CPU, brings to 8 bits) the image at all.
bool fields_reach_image(FieldList face_fields, FieldList hair_fields, std::uint32_t image_width,
                        std::uint32_t image_height);

// Never fails. Logs "[Warp] 脸发合并warp: 无位移，跳过" when there is nothing to
// move, else the merge line, "[Warp] 脸发 flow_warp: <ms> ms [GPU]" or, after
// "[face_hair_warp] GPU 失败，回退 CPU: <error>" when the GPU step fails,
// "… [CPU 逐脸]". The image's own size bounds the fields.
WorkingRgb warp_face_hair_merged(WorkingRgb image, FieldList face_fields, FieldList hair_fields);

}  // namespace zv::pipeline
