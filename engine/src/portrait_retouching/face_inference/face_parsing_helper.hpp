#pragma once

// The face_parsing network on one aligned 512 × 512 face: one class id per
// pixel (0 background, 1 skin, 2/3 brows, 4/5 eyes, 6 glasses, 7/8 ears,
// 9 earring, 10 nose, 11 mouth, 12/13 lips, 14 neck, 15 necklace, 16 cloth,
// 17 hair, 18 hat), and the 0/1 class planes the retouch faces keep.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::face_parsing_helper {

inline constexpr const char* kModelId = "face_parsing";
inline constexpr uint32_t kSide = 512;
inline constexpr std::size_t kPlaneSize = std::size_t(kSide) * kSide;
inline constexpr uint64_t kHairClass = 17;

// The labels kept as face maps, in this order; 0, 9, 14, 15, 16 never are.
inline constexpr std::array<uint64_t, 14> kFaceParsingClasses = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 17, 18};

// 512 × 512 class ids, row-major.
using FaceLabelMap = std::vector<uint8_t>;

// [1, 3, 512, 512] with ImageNet normalisation. Error
// "face parsing 需要 512x512，实际 {w}x{h}".
Result<FloatTensor> parsing_input(const Rgb8Image& image);

// The id of the largest score per pixel (ties to the lower id) of a
// [1, C, H, W] output. Refused before any read: not four dimensions, fewer
// values than C·H·W, C of 0 or above 256. Then "face parsing 输出尺寸
// {W}x{H}，期望 512x512" when the map is not 512 × 512.
Result<FaceLabelMap> labels_from_scores(const FloatTensor& output);

// Both steps around one guarded run of the model.
Result<FaceLabelMap> parse_face(SessionSlot& slot, const Rgb8Image& image);

// One 512 × 512 0/1 plane per listed class that occurs, in list order. The
// labels must hold 512 × 512 bytes; a shorter buffer gives no planes.
std::vector<std::pair<uint64_t, bridge::FloatArrayRef>> labels_to_class_maps(const FaceLabelMap& labels);
// The plane of one class, none when no pixel has it.
std::optional<bridge::FloatArrayRef> labels_to_class_map(const FaceLabelMap& labels, uint64_t class_id);

}  // namespace zv::face_parsing_helper
