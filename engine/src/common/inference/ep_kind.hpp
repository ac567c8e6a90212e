#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

// Execution provider of an ONNX session. CoreML is named in every table but
// the policy never picks it here.
enum class EpKind : uint8_t { Cpu = 0, DirectMl = 1, CoreMl = 2 };

inline std::string_view ep_name(EpKind ep) {
  switch (ep) {
    case EpKind::Cpu: return "CPU";
    case EpKind::DirectMl: return "DirectML";
    case EpKind::CoreMl: return "CoreML";
  }
  return "无";
}

}  // namespace zv
