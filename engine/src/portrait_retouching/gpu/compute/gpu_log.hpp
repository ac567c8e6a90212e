#pragma once

#include <string_view>

namespace zv::gpu {

// Log target of the compute context and of every GPU step's protocol lines.
inline constexpr std::string_view kContextTarget = "zorvik_ai_native::portrait_retouching::gpu::compute::context";

}  // namespace zv::gpu
