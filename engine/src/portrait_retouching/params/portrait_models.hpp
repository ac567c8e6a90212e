#pragma once

// The portrait model set a retouch run works with: the generator is
// required, the analysis models are optional. The set holds its own
// references, so a model released meanwhile stays usable until the set goes.

#include <cstdint>
#include <optional>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::params {

struct PortraitModels {
  SlotPtr portrait_generator;
  uint32_t size = 512;
  std::optional<ModelHandle> skin_seg;
  std::optional<ModelHandle> face_parsing;
  std::optional<ModelHandle> face_mesh;
  std::optional<ModelHandle> rtmpose;
  std::optional<ModelHandle> fbbr;
};

// Looks the models up once each, generator first. A handle of another kind
// than expected counts as absent. Error "portrait_generator 未加载" when the
// generator is missing or not a single-session model (nothing else is
// looked up then).
Result<PortraitModels> check_portrait_models();

}  // namespace zv::params
