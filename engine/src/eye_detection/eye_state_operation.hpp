#pragma once

// Operation 18: the eye state of the faces detected in one image file.

#include <string>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

// Errors: "人脸检测模型未加载" (before the file is read), the decoder's, the
// detector's, "闭眼检测模型未加载", "FaceMesh模型未加载".
Result<bridge::EyeStateResult> detect_eye_state(std::string path, float threshold);

}  // namespace zv::eye_detection
