/*
 * Turns a list of face boxes into per-face openness values, closed flags and the regions of closed
 * eyes. Each box becomes a face with estimated key points, is cut and aligned from the decoded
 * photo, is judged with the eye and mesh models, and is then appended to the result.
 * detect_eye_state_for_faces does this face by face with optional progress, while cut_box_faces
 * and judge_cut_faces split the same work so that no photo is held during judging. Both routes
 * share the same helpers, which keeps their results alike.
 */
#include "eye_detection/face_box_eye_state.hpp"

#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "eye_detection/eye_progress.hpp"

namespace zv::eye_detection {

namespace {

// The decoded photo as RGB, without a second copy when it already is.
Rgb8Image rgb_of(DecodedImage&& photo) {
  // Only an Rgb8 photo can give up its buffer by a move; any other layout goes through a
  // conversion.
  if (photo.layout == PixelLayout::Rgb8) return Rgb8Image{photo.width, photo.height, std::move(photo.bytes)};
  return to_rgb8(photo);
}

// The decode first, so that its error wins over a missing model.
Result<std::pair<Rgb8Image, EyeStateModels>> open_box_photo(const std::string& path) {
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  Rgb8Image photo = rgb_of(std::move(decoded).value());
  auto models = eye_state_models();
  if (!models) return models.error();
  return std::pair{std::move(photo), std::move(*models)};
}

// Has three outcomes: no tile (tile_cut false), a tile whose warp failed (tile_cut true, aligned
// empty), and an aligned face. A failure never stops the run, since the caller still needs an
// entry for this box.
BoxFace cut_box_face(const Rgb8Image& photo, const bridge::FaceBox& box, uint64_t index) {
  BoxFace cut{face_from_box(box), false, std::nullopt};
  auto aligned = align_face_in_photo(cut.face, photo);
  if (!aligned) {
    // The level is asked first so that the message is not built when debug logging is off.
    if (log::enabled(log::Level::Debug, kEyeServiceTarget)) {
      log::debug(kEyeServiceTarget, "[ogp] 闭眼 tile 裁剪失败 face#" + std::to_string(index) + ": " + aligned.message());
    }
    return cut;
  }
  cut.tile_cut = true;
  cut.aligned = std::move(*aligned);
  return cut;
}

// A face without an aligned image keeps the default state: no openness, not closed, no regions.
FaceEyeState judge_box_face(const BoxFace& cut, const EyeStateModels& models, float threshold) {
  FaceEyeState state;
  state.face_box = cut.face.box;
  if (cut.aligned) judge_aligned_face(*cut.aligned, *models.eye, *models.mesh, threshold, state);
  return state;
}

// Must run exactly once per box, in box order, because the two lists are matched to the boxes by
// position. An unjudged face still adds an empty openness and a false flag; leaving it out would
// shift every later face.
void add_box_outcome(bridge::EyeStateWithFaceMinOpenResult& out, FaceEyeState state) {
  if (state.closed) {
    out.eyeState.hasClosedEyes = true;
    for (auto& region : state.regions) out.eyeState.closedEyeRegions.push_back(std::move(region));
  }
  out.faceMinEyeOpen.push_back(state.min_open);
  out.faceClosedEyes.push_back(state.closed);
}

}  // namespace

bridge::FaceDetection face_from_box(const bridge::FaceBox& box) {
  bridge::FaceDetection f;
  f.box = box;
  f.score = 1.0f;
  f.landmarks = box_key_points(box);
  return f;
}

Result<CutBoxFaces> cut_box_faces(const std::string& path, const std::vector<bridge::FaceBox>& boxes) {
  auto opened = open_box_photo(path);
  if (!opened) return opened.error();
  // Moved into a local so that the pixels are freed on return. The cut faces own their aligned
  // images and do not point into the photo.
  const Rgb8Image photo = std::move(opened->first);
  CutBoxFaces out;
  out.width = photo.width;
  out.height = photo.height;
  out.models = std::move(opened->second);
  out.faces.reserve(boxes.size());
  for (uint64_t i = 0; i < boxes.size(); ++i) out.faces.push_back(cut_box_face(photo, boxes[i], i));
  return out;
}

bridge::EyeStateWithFaceMinOpenResult judge_cut_faces(const CutBoxFaces& cut, float threshold) {
  // Cleaned once before the loop, so every face is judged against the same value.
  const float t = sanitize_closed_threshold(threshold);
  bridge::EyeStateWithFaceMinOpenResult out;
  out.faceMinEyeOpen.reserve(cut.faces.size());
  out.faceClosedEyes.reserve(cut.faces.size());
  for (const BoxFace& face : cut.faces) add_box_outcome(out, judge_box_face(face, cut.models, t));
  out.eyeState.faceCount = int32_t(cut.faces.size());
  out.eyeState.imageWidth = cut.width;
  out.eyeState.imageHeight = cut.height;
  return out;
}

Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_for_faces(std::string path,
                                                                          std::vector<bridge::FaceBox> boxes,
                                                                          const bridge::StreamSink* sink,
                                                                          float threshold) {
  bridge::EyeStateWithFaceMinOpenResult out;
  // With no boxes the per-face lists stay empty and only the image size is filled in.
  if (boxes.empty()) {
    auto size = image_utils::image_dimensions(path);
    if (!size) return size.error();
    out.eyeState.imageWidth = size->first;
    out.eyeState.imageHeight = size->second;
    return out;
  }
  auto opened = open_box_photo(path);
  if (!opened) return opened.error();
  // These references point into opened, which has to stay alive until the last face is judged.
  const Rgb8Image& photo = opened->first;
  const EyeStateModels& models = opened->second;
  const float t = sanitize_closed_threshold(threshold);

  const uint64_t n = boxes.size();
  out.faceMinEyeOpen.reserve(n);
  out.faceClosedEyes.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    if (sink) {
      // Sent before the cut, so the fraction counts finished faces only: for the second of three
      // boxes i is 1, which gives 1/3 here and 2/3 in the closing record.
      post_eye_progress(*sink, double(i) / double(n), i + 1, n,
                        "正在检查第 " + format_progress_counter(i + 1, n) + " 个人脸是否闭眼");
    }
    const BoxFace face = cut_box_face(photo, boxes[i], i);
    add_box_outcome(out, judge_box_face(face, models, t));
    // The closing record depends on the tile alone. A face whose warp, mesh or classification
    // failed still gets it; one without a tile gets only the opening record.
    if (sink && face.tile_cut) {
      post_eye_progress(*sink, double(i + 1) / double(n), i + 1, n,
                        "第 " + format_progress_counter(i + 1, n) + " 个人脸：闭眼检查已完成");
    }
  }
  out.eyeState.faceCount = int32_t(n);
  out.eyeState.imageWidth = photo.width;
  out.eyeState.imageHeight = photo.height;
  return out;
}

}  // namespace zv::eye_detection
