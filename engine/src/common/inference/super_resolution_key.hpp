#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.hpp"

namespace zv::super_resolution {

// Scale of the super-resolution model named by its relative key: 0 for the
// two-times model, 1 for the four-times model.
Result<uint8_t> sr_scale_from_model_key(std::string_view relative_key);

}  // namespace zv::super_resolution
