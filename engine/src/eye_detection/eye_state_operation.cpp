/*
 * Chains face detection and eye judging for one image file, returning the first error met and
 * otherwise merging the states of all faces into one result.
 */
#include "eye_detection/eye_state_operation.hpp"

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "eye_detection/image_eye_states.hpp"

namespace zv::eye_detection {

Result<bridge::EyeStateResult> detect_eye_state(std::string path, float threshold) {
  // Fetched first, so a missing detector is reported without opening the file.
  auto detector = face_detector();
  if (!detector) return detector.error();
  auto photo = image_utils::open_image(path);
  if (!photo) return photo.error();
  // Both forms are kept: faces are found on the RGB copy, and the eye step takes the decoded photo
  // as well.
  const Rgb8Image rgb = to_rgb8(*photo);
  auto faces = detect_photo_faces(**detector, rgb);
  if (!faces) return faces.error();
  auto states = detect_image_eye_states(*photo, rgb, *faces, threshold);
  if (!states) return states.error();
  return merge_eye_state_results(std::move(*states));
}

}  // namespace zv::eye_detection

ZV_OPERATION_WORK(detect_eye_state, zv::eye_detection::detect_eye_state);
