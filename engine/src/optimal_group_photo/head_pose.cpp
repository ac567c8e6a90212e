/*
 * Rates head pose by where the nose falls between other key points. Yaw looks along the line
 * between the eyes, pitch along the line from the eyes to the mouth, and roll at the tilt of the
 * eye line. Each has a band that counts as normal and is scaled to reach about 1 at its threshold.
 * Tests on one axis also silence another, as a turned face makes the other readings unreliable.
 */
#include "optimal_group_photo/head_pose.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr std::array<size_t, 10> kEyeGroupA = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
constexpr std::array<size_t, 10> kEyeGroupB = {87, 88, 89, 90, 91, 92, 93, 94, 95, 96};
// Pitch uses only the midpoint of the two mouth corners, so their order does not matter there.
constexpr size_t kMouthLeft = 52, kMouthRight = 61, kNoseTip = 86;

struct PoseVec {
  float x = 0, y = 0;
};
PoseVec pose_vec(const bridge::F32Pair& p) { return {p.first, p.second}; }
PoseVec operator-(PoseVec a, PoseVec b) { return {a.x - b.x, a.y - b.y}; }
PoseVec pose_mid(PoseVec a, PoseVec b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
float pose_dot(PoseVec a, PoseVec b) { return a.x * b.x + a.y * b.y; }
float pose_norm(PoseVec a) { return std::sqrt(pose_dot(a, a)); }
// The absolute angle of a line, in degrees.
float line_degrees(PoseVec a) { return std::fabs(std::atan2(a.y, a.x)) * kDegreesPerRadian; }

void yaw_and_roll(const std::array<PoseVec, 5>& p, HeadPose& pose) {
  const PoseVec e = p[1] - p[0];
  const float l = pose_norm(e);
  // Leaves yaw and roll absent rather than 0, and keeps the divisions by l away from zero.
  if (l < 6) return;
  // Nose position along the eye line: 0 at the first eye, 1 at the second, 0.5 midway. A nose at
  // 0.2 gives d 0.3 and yaw 2.
  const float t = pose_dot(p[2] - p[0], e) / (l * l);
  const float d = std::fabs(t - 0.5f);
  const float dl = pose_norm(p[2] - p[0]), dr = pose_norm(p[1] - p[2]);
  const float longer = std::max(dl, dr);
  const float r = longer < 1 ? 1.0f : std::min(dl, dr) / longer;
  float yaw = d >= 0.15f ? d / 0.15f : (d >= 0.11f && r < 0.6f ? 0.9f : 0.0f);
  // Needs uneven nose-to-eye distances too. With eyes 100 apart and the nose on their line at
  // 0.36, r is 36/64 = 0.56 and yaw becomes 1.
  if (r < 0.6f && (t < 0.39f || t > 0.61f)) yaw = std::max(yaw, 1.0f);
  const float a = line_degrees(e);
  float roll = 0;
  // Roll needs a tilt of 11 degrees and no strong turn. The mouth line must agree within 14
  // degrees, unless it is too short to judge.
  if (!(a < 11 || d >= 0.15f)) {
    const PoseVec m = p[4] - p[3];
    roll = pose_norm(m) < 6 || std::fabs(line_degrees(m) - a) <= 14 ? a / 11 : 0.0f;
  }
  pose.yaw = yaw;
  pose.roll = roll;
}

std::optional<float> pitch_severity(PoseVec e1, PoseVec e2, PoseVec m1, PoseVec m2, PoseVec n) {
  const PoseVec ce = pose_mid(e1, e2), vm = pose_mid(m1, m2) - ce;
  const float len2 = pose_dot(vm, vm);
  if (len2 < 64) return std::nullopt;
  // Nose position from eyes (0) to mouth (1), with 0.49 as neutral: 0.2 gives 0.29/0.17 = 1.706
  // up, 0.8 gives 1.824 down, returned negative.
  const float s = pose_dot(n - ce, vm) / len2;
  if (s >= 0.4f && s <= 0.58f) return std::nullopt;
  const PoseVec f = e2 - e1;
  bool level = true;
  // Closer eyes give no usable line, so the centring and level tests are passed over.
  if (pose_norm(f) >= 6) {
    if (std::fabs(pose_dot(n - e1, f) / pose_dot(f, f) - 0.5f) >= 0.1f) return std::nullopt;
    level = line_degrees(f) < 6;
  }
  float up = s <= 0.32f && level ? (0.49f - s) / 0.17f : 0.0f;
  float down = s >= 0.66f && level ? (s - 0.49f) / 0.17f : 0.0f;
  if (up < 1) up = 0;
  if (down < 1) down = 0;
  if (up >= 1 && up >= down) return up;
  if (down >= 1) return -down;
  return std::nullopt;
}

}  // namespace

bridge::F32Pair landmark_centroid(const std::vector<bridge::F32Pair>& points, const std::array<size_t, 10>& indices) {
  float x = 0, y = 0;
  for (size_t i : indices) {
    x += points[i].first;
    y += points[i].second;
  }
  return {x / float(indices.size()), y / float(indices.size())};
}

HeadPose head_pose_severities(const bridge::FaceDetection& face) {
  HeadPose pose;
  if (!face.landmarks) return pose;
  const auto& l = *face.landmarks;
  const std::array<PoseVec, 5> p = {pose_vec(l.leftEye), pose_vec(l.rightEye), pose_vec(l.nose),
                                     pose_vec(l.leftMouth), pose_vec(l.rightMouth)};
  yaw_and_roll(p, pose);
  if (l.densePoints && l.densePoints->size() == 106) {
    const auto& d = *l.densePoints;
    const PoseVec a = pose_vec(landmark_centroid(d, kEyeGroupA)), b = pose_vec(landmark_centroid(d, kEyeGroupB));
    // Sorted so the eye line points right; pointing left, it would read near 180 degrees and fail
    // the level test.
    const bool a_first = a.x <= b.x;
    pose.pitch = pitch_severity(a_first ? a : b, a_first ? b : a, pose_vec(d[kMouthLeft]), pose_vec(d[kMouthRight]),
                                pose_vec(d[kNoseTip]));
  } else {
    pose.pitch = pitch_severity(p[0], p[1], p[3], p[4], p[2]);
  }
  return pose;
}

}  // namespace zv::optimal_group_photo
