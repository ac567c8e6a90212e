/*
 * Writes a file's size and last-write time, and a face's box, score and points, as fixed text for
 * cache keys, and maps face records into the coordinates of a scaled or cut picture. Both mapping
 * functions share one helper that copies the face and visits its points, then adjust the box
 * themselves, so the caller's record is never changed.
 */
#include "optimal_group_photo/composition_records.hpp"

#include <sys/stat.h>

#include <cstdio>

namespace zv::optimal_group_photo {

namespace {

__extension__ typedef unsigned __int128 U128;

// Takes digits from the low end and puts each in front: 120 grows as 0, 20, 120. Zero returns
// early because the loop would leave the text empty.
std::string u128_text(U128 v) {
  if (v == 0) return "0";
  std::string digits;
  while (v > 0) {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  }
  return digits;
}

std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
  return buf;
}

template <typename F>
bridge::FaceDetection map_face_points(const bridge::FaceDetection& face, F&& map) {
  bridge::FaceDetection out = face;
  if (out.landmarks) {
    auto& lm = *out.landmarks;
    for (auto* p : {&lm.leftEye, &lm.rightEye, &lm.nose, &lm.leftMouth, &lm.rightMouth}) map(*p);
    if (lm.densePoints)
      for (auto& p : *lm.densePoints) map(p);
  }
  return out;
}

}  // namespace

FileStamp file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  FileStamp stamp;
  stamp.size = uint64_t(st.st_size);
  // Widening to 128 bits before multiplying keeps the nanosecond count from overflowing.
  if (st.st_mtim.tv_sec >= 0)
    stamp.modified = U128(uint64_t(st.st_mtim.tv_sec)) * 1000000000u + U128(uint64_t(st.st_mtim.tv_nsec));
  return stamp;
}

std::string stamp_text(const FileStamp& stamp) {
  return "(" + std::to_string(stamp.size) + ", " + u128_text(stamp.modified) + ")";
}

// Rounding decides what counts as the same face: boxes at x 10.01 and 10.04 both read 10.0 and can
// share a key.
std::string face_cache_key(const bridge::FaceDetection& face) {
  std::string key = fixed(face.box.x, 1) + "," + fixed(face.box.y, 1) + "," + fixed(face.box.width, 1) + "," +
                    fixed(face.box.height, 1) + "," + fixed(face.score, 3);
  if (!face.landmarks) return key;
  const auto& lm = *face.landmarks;
  for (const auto* p : {&lm.leftEye, &lm.rightEye, &lm.nose, &lm.leftMouth, &lm.rightMouth})
    key += "|" + fixed(p->first, 1) + "," + fixed(p->second, 1);
  if (lm.densePoints)
    for (const auto& p : *lm.densePoints) key += "," + fixed(p.first, 1) + "," + fixed(p.second, 1);
  return key;
}

bridge::FaceDetection scale_face(const bridge::FaceDetection& face, float sx, float sy) {
  bridge::FaceDetection out = map_face_points(face, [&](bridge::F32Pair& p) {
    p.first *= sx;
    p.second *= sy;
  });
  out.box.x *= sx;
  out.box.width *= sx;
  out.box.y *= sy;
  out.box.height *= sy;
  return out;
}

bridge::FaceDetection offset_face(const bridge::FaceDetection& face, float ox, float oy) {
  bridge::FaceDetection out = map_face_points(face, [&](bridge::F32Pair& p) {
    p.first -= ox;
    p.second -= oy;
  });
  // Width and height stay, since a shift does not change the size.
  out.box.x -= ox;
  out.box.y -= oy;
  return out;
}

}  // namespace zv::optimal_group_photo
