#pragma once

// The 512-value embedding of one face chip tensor, run under the guarded
// model run (one provider switch and retry on a curable GPU failure).

#include <vector>

#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::face_cluster::recognition {

inline constexpr const char* kModelId = "face_recognition";
inline constexpr size_t kEmbeddingSize = 512;

// `input` is [1, 3, 112, 112]; the values come back unnormalised.
Result<std::vector<float>> embed_faces(SessionSlot& slot, const FloatTensor& input);

}  // namespace zv::face_cluster::recognition
