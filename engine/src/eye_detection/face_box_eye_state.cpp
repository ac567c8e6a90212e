#include "eye_detection/face_box_eye_state.hpp"

#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "eye_detection/eye_progress.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "eye_detection/image_eye_states.hpp"
#include "face_cluster/face_tile_refine.hpp"

namespace zv::eye_detection {

namespace {

// The decoded photo as RGB, without a second copy when it already is.
Rgb8Image rgb_of(DecodedImage&& photo) {
  if (photo.layout == PixelLayout::Rgb8) return Rgb8Image{photo.width, photo.height, std::move(photo.bytes)};
  return to_rgb8(photo);
}

}  // namespace

bridge::FaceDetection face_from_box(const bridge::FaceBox& box) {
  bridge::FaceDetection f;
  f.box = box;
  f.score = 1.0f;
  f.landmarks = box_key_points(box);
  return f;
}

Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_for_faces(std::string path,
                                                                          std::vector<bridge::FaceBox> boxes,
                                                                          const bridge::StreamSink* sink,
                                                                          float threshold) {
  bridge::EyeStateWithFaceMinOpenResult out;
  if (boxes.empty()) {
    auto size = image_utils::image_dimensions(path);
    if (!size) return size.error();
    out.eyeState.imageWidth = size->first;
    out.eyeState.imageHeight = size->second;
    return out;
  }
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  const Rgb8Image photo = rgb_of(std::move(decoded).value());
  const float t = sanitize_closed_threshold(threshold);
  auto models = eye_state_models();
  if (!models) return models.error();

  const uint64_t n = boxes.size();
  out.faceMinEyeOpen.reserve(n);
  out.faceClosedEyes.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    if (sink) {
      post_eye_progress(*sink, double(i) / double(n), i + 1, n,
                        "正在检查第 " + format_progress_counter(i + 1, n) + " 个人脸是否闭眼");
    }
    const bridge::FaceDetection face = face_from_box(boxes[i]);
    auto tile = face_cluster::service::crop_square_face_tile(photo, face);
    if (!tile) {
      if (log::enabled(log::Level::Debug, kEyeServiceTarget)) {
        log::debug(kEyeServiceTarget, "[ogp] 闭眼 tile 裁剪失败 face#" + std::to_string(i) + ": " + tile.message());
      }
      out.faceMinEyeOpen.push_back(std::nullopt);
      out.faceClosedEyes.push_back(false);
      continue;
    }
    FaceEyeState state = detect_face_eye_state_in_tile(face, photo, &*tile, photo.width, photo.height, nullptr,
                                                       *models->eye, models->mesh.get(), t);
    if (state.closed) {
      out.eyeState.hasClosedEyes = true;
      for (auto& region : state.regions) out.eyeState.closedEyeRegions.push_back(region);
    }
    out.faceMinEyeOpen.push_back(state.min_open);
    out.faceClosedEyes.push_back(state.closed);
    if (sink) {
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
