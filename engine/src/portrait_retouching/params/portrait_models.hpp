#pragma once

// The retouch model set gathered from the registry. The record holds its own
// references, so the models stay usable while it lives even if the registry
// lets them go meanwhile; dropping it releases them.

#include <cstdint>
#include <optional>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::params {

struct PortraitModels {
  ModelHandle portrait_generator;  // always present
  uint32_t size = 512;
  std::optional<ModelHandle> skin_seg, face_parsing, face_mesh, rtmpose, fbbr;
};

// "portrait_generator 未加载" when the generator is missing, has no session or
// is of another kind (nothing else is looked up then). Optional models of
// another kind count as absent.
Result<PortraitModels> check_portrait_models();

}  // namespace zv::params
