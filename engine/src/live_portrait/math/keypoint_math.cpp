#include "live_portrait/math/keypoint_math.hpp"

#include <cmath>
#include <limits>

namespace zv::live_portrait {

namespace {

Error keypoint_shape_error(const std::string& what) {
  return make_error("关键点变换：" + what, "internal");
}

}  // namespace

Result<float> headpose_degrees(std::span<const float> prediction) {
  if (prediction.empty()) return keypoint_shape_error("姿态预测为空");
  if (prediction.size() != kPoseBins) return prediction[0];
  float top = -std::numeric_limits<float>::infinity();
  for (float v : prediction)
    if (v > top) top = v;
  std::array<float, kPoseBins> e{};
  float sum = 0;
  for (std::size_t i = 0; i < kPoseBins; ++i) {
    e[i] = std::exp(prediction[i] - top);
    sum += e[i];
  }
  const bool degenerate = std::fabs(sum) < 1e-12f;
  float expectation = 0;
  for (std::size_t i = 0; i < kPoseBins; ++i) expectation += float(i) * (degenerate ? 0.0f : e[i] / sum);
  return 3.0f * expectation - 97.5f;
}

Rotation3 rotation_matrix(float pitch, float yaw, float roll) {
  constexpr float pi = 3.1415927f;
  const float x = pitch * pi / 180, y = yaw * pi / 180, z = roll * pi / 180;
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
  const float cz = std::cos(z), sz = std::sin(z);
  const float rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
  const float ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const float rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  float zy[9], zyx[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      zy[r * 3 + c] = rz[r * 3] * ry[c] + rz[r * 3 + 1] * ry[3 + c] + rz[r * 3 + 2] * ry[6 + c];
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      zyx[r * 3 + c] = zy[r * 3] * rx[c] + zy[r * 3 + 1] * rx[3 + c] + zy[r * 3 + 2] * rx[6 + c];
  Rotation3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = zyx[c * 3 + r];
  return out;
}

Result<FloatTensor> transform_keypoint(const FloatTensor& kp, std::span<const float> pitch,
                                       std::span<const float> yaw, std::span<const float> roll,
                                       std::span<const float> t, const FloatTensor& exp,
                                       std::span<const float> scale) {
  if (kp.shape.size() != 3 || kp.shape[0] < 0 || kp.shape[1] < 0 || kp.shape[2] != 3)
    return keypoint_shape_error("关键点形状应为 [n, K, 3]");
  const std::size_t n = std::size_t(kp.shape[0]), k = std::size_t(kp.shape[1]), count = n * k * 3;
  if (kp.data.size() < count) return keypoint_shape_error("关键点数据不足");
  if (exp.shape.size() != 3 || exp.shape[0] < kp.shape[0] || exp.shape[1] < kp.shape[1] || exp.shape[2] < 3 ||
      exp.data.size() < std::size_t(exp.shape[0] * exp.shape[1] * exp.shape[2]))
    return keypoint_shape_error("表情偏移小于关键点");
  if (t.size() < 2 || scale.empty()) return keypoint_shape_error("平移或缩放缺值");
  auto p = headpose_degrees(pitch);
  auto y = headpose_degrees(yaw);
  auto r = headpose_degrees(roll);
  if (!p || !y || !r) return keypoint_shape_error("姿态预测为空");
  const Rotation3 rot = rotation_matrix(*p, *y, *r);
  const float s = scale[0], tx = t[0], ty = t[1];
  const std::size_t ek = std::size_t(exp.shape[1]), ec = std::size_t(exp.shape[2]);
  FloatTensor out{kp.shape, std::vector<float>(count)};
  for (std::size_t b = 0; b < n; ++b)
    for (std::size_t i = 0; i < k; ++i) {
      const float* q = kp.data.data() + (b * k + i) * 3;
      const float* e = exp.data.data() + (b * ek + i) * ec;
      float* o = out.data.data() + (b * k + i) * 3;
      for (int c = 0; c < 3; ++c) {
        const float posed = q[0] * rot[c] + q[1] * rot[3 + c] + q[2] * rot[6 + c];
        o[c] = s * (posed + e[c]);
      }
      o[0] += tx;
      o[1] += ty;
    }
  return out;
}

}  // namespace zv::live_portrait
