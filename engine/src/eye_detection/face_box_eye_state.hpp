#pragma once

// The eye state of faces whose boxes the caller already knows (the group-photo
// face tables): no detector and no salient-subject mask; each box becomes a
// face with key points at fixed fractions, its square tile is cut from the
// photo and judged by the one-face check.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/image/crops/face_crop_1024.hpp"
#include "common/result.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "eye_detection/image_eye_states.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

inline constexpr const char* kEyeServiceTarget = "zorvik_ai_native::eye_detection::service";

// Score 1 and the fixed-fraction key points of the box; nothing else.
bridge::FaceDetection face_from_box(const bridge::FaceBox& box);

// The photo decoded as 8-bit RGB (no second copy when it decodes so).
Result<Rgb8Image> open_photo_rgb(const std::string& path);

// A box's face and its square tile cut from the photo; no tile when the box
// leaves nothing to cut, and the face then stays unjudged. Once every box is
// cut the photo itself is no longer needed.
struct BoxTile {
  bridge::FaceDetection face;
  std::optional<image_utils::RoiCrop1024> tile;
};
BoxTile cut_box_tile(const Rgb8Image& photo, const bridge::FaceBox& box, uint64_t index);

// The face judged inside its tile (a photo width × height); without a tile
// the unjudged state.
FaceEyeState judge_box_tile(const BoxTile& cut, uint32_t width, uint32_t height, const EyeStateModels& models,
                            float threshold);

// Appends one face's outcome to the photo's lists (call in box order).
void add_box_outcome(bridge::EyeStateWithFaceMinOpenResult& out, FaceEyeState state);

// One entry per box in both per-face lists, in box order. With no boxes only
// the size is probed (no decode, no model). Otherwise the photo is decoded
// before the models are looked up, so a decode error wins over a missing
// model. With a sink, two "eye_detection" records per judged face; the sink's
// stream is left open for the caller to end.
Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_for_faces(std::string path,
                                                                          std::vector<bridge::FaceBox> boxes,
                                                                          const bridge::StreamSink* sink,
                                                                          float threshold);

}  // namespace zv::eye_detection
