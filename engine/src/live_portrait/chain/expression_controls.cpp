/*
 * Maps the fourteen control values linearly to offsets of a 21-keypoint tensor and to changes of
 * the three head angles, and writes them as text for cache keys. Offsets from different controls
 * add up, so their order does not matter to the design. The functions are pure and do no range
 * checks: a value beyond a slider's range simply scales further. All offsets start from zero, so
 * default controls give an all-zero tensor.
 */
#include "live_portrait/chain/expression_controls.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace zv::live_portrait {

namespace {

struct Offset {
  int k;
  int axis;  // 0 x, 1 y, 2 z
  float per_unit;
};

// Adds instead of assigning because several controls share a keypoint. Element k * 3 + axis holds
// one coordinate: keypoint 20, Y is element 61.
void add(FloatTensor& d, float value, std::initializer_list<Offset> offsets) {
  for (const auto& o : offsets) d.data[std::size_t(o.k) * 3 + o.axis] += o.per_unit * value;
}

constexpr int X = 0, Y = 1, Z = 2;

// Non-finite values are spelled here because printf's own spelling varies between platforms, and
// the key text must be stable.
std::string fixed(float v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
  return buf;
}

}  // namespace

FloatTensor expression_delta(const OgpExpressionControls& c) {
  FloatTensor d{{1, 21, 3}, std::vector<float>(63, 0.0f)};
  add(d, c.smile, {{20, Y, -0.01f}, {14, Y, -0.02f}, {17, Y, 0.0065f}, {17, Z, 0.003f}, {13, Y, -0.00275f},
                   {16, Y, -0.00275f}, {3, Y, -0.0035f}, {7, Y, -0.0035f}});
  add(d, c.aaa, {{19, Y, 0.001f}, {19, Z, 0.0001f}, {17, Y, -0.0001f}});
  add(d, c.eee, {{20, Z, -0.001f}, {20, Y, -0.001f}, {14, Y, -0.001f}});
  add(d, c.woo, {{14, Y, 0.001f}, {3, Y, -0.0005f}, {7, Y, -0.0005f}, {17, Z, -0.0005f}});
  add(d, c.wink_right, {{11, Y, 0.001f}, {13, Y, -0.0003f}, {17, X, 0.0003f}, {17, Y, 0.0003f}, {3, Y, -0.0003f}});
  add(d, c.wink_left, {{15, Y, 0.001f}, {16, Y, -0.0003f}, {17, X, -0.0003f}, {17, Y, 0.0003f}, {7, Y, -0.0003f}});
  // The coefficients swap with direction: 1 moves keypoint 11 by 0.0007 and 15 by 0.001, while -1
  // moves them by -0.001 and -0.0007. NaN takes the second branch.
  if (c.pupil_x > 0) {
    add(d, c.pupil_x, {{11, X, 0.0007f}, {15, X, 0.001f}});
  } else {
    add(d, c.pupil_x, {{11, X, 0.001f}, {15, X, 0.0007f}});
  }
  add(d, c.pupil_y, {{11, Y, -0.001f}, {15, Y, -0.001f}});
  // Vertical gaze feeds the eye amount: with blink 0 and pupil_y 2 it is -1, so keypoint 11 gets
  // -0.002 + 0.001 = -0.001 in Y.
  const float eyes = c.blink - 0.5f * c.pupil_y;
  add(d, eyes, {{11, Y, -0.001f}, {13, Y, 0.0003f}, {15, Y, -0.001f}, {16, Y, 0.0003f}, {1, Y, -0.00025f},
                {2, Y, 0.00025f}});
  if (c.eyebrow > 0) {
    add(d, c.eyebrow, {{1, Y, 0.001f}, {2, Y, -0.001f}});
  } else {
    add(d, c.eyebrow, {{1, X, -0.001f}, {2, X, 0.001f}, {1, Y, 0.0003f}, {2, Y, -0.0003f}});
  }
  return d;
}

// Pitch and yaw controls are subtracted, roll is added. Yaw 2 with rotate_yaw -3, wink_right 1 and
// wink_left 3 gives 2 + 3 - 0.1 + 0.3 = 5.2.
std::array<float, 3> edited_angles(float pitch, float yaw, float roll, const OgpExpressionControls& c) {
  return {pitch - c.rotate_pitch - 0.05f * c.aaa, yaw - c.rotate_yaw - 0.1f * c.wink_right + 0.1f * c.wink_left,
          roll + c.rotate_roll - 0.1f * c.wink_right + 0.1f * c.wink_left};
}

std::string controls_key_text(const OgpExpressionControls& c) {
  std::string out;
  for (float v : {c.rotate_pitch, c.rotate_yaw, c.rotate_roll, c.blink, c.eyebrow, c.wink_left, c.wink_right, c.pupil_x,
                  c.pupil_y, c.aaa, c.eee, c.woo, c.smile}) {
    out += fixed(v, 3) + "|";
  }
  return out + fixed(c.crop_factor, 4);
}

// Filled by position, so this list must follow the declaration order of the struct; all members
// are floats and a swap would still compile.
OgpExpressionControls controls_from_bridge(const bridge::OgpExpressionControls& c) {
  return {c.rotatePitch, c.rotateYaw, c.rotateRoll, c.blink, c.eyebrow, c.winkLeft, c.winkRight,
          c.pupilX,      c.pupilY,    c.aaa,        c.eee,   c.woo,     c.smile,    c.cropFactor};
}

}  // namespace zv::live_portrait
