#pragma once

namespace zv {

// The five facial points of one face, in photo pixels. The left eye is the
// one on the photo's left for a frontal face.
struct FaceLandmark {
  struct Point {
    double x = 0;
    double y = 0;
  };
  Point leftEye;
  Point rightEye;
  Point nose;
  Point leftMouth;
  Point rightMouth;
};

}  // namespace zv
