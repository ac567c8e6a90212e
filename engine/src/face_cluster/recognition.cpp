#include "face_cluster/recognition.hpp"

#include <stdexcept>
#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/system/panic_text.hpp"

namespace zv::face_cluster::recognition {

namespace {

std::string size_list(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

int64_t dim(const FloatTensor& t, size_t i) { return i < t.shape.size() ? t.shape[i] : 0; }

}  // namespace

Result<std::vector<float>> embed_faces(SessionSlot& slot, const FloatTensor& input) {
  const int64_t n = dim(input, 0), c = dim(input, 1), h = dim(input, 2), w = dim(input, 3);
  if (input.shape.size() != 4 || n != 1 || c != 3 || h == 0 || w == 0) {
    return make_error("识别输入形状非法: n=" + std::to_string(n) + ", c=" + std::to_string(c) +
                      ", h=" + std::to_string(h) + ", w=" + std::to_string(w));
  }
  const std::string sizes = size_list(input.shape);
  return model_registry::run_with_ep_fallback(kModelId, slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    try {
      if (c != 3 || h != 112 || w != 112) throw std::runtime_error("Dimension should be [n, 3, 112, 112]");
      auto out = s.run_f32({input});
      if (!out.ok()) throw std::runtime_error(out.message());
      if (out->empty() || (*out)[0].data.size() < kEmbeddingSize) {
        throw std::runtime_error("识别输出少于 512 个值: " +
                                 std::to_string(out->empty() ? 0 : (*out)[0].data.size()));
      }
      const auto& v = (*out)[0].data;
      return std::vector<float>(v.begin(), v.begin() + kEmbeddingSize);
    } catch (...) {
      return make_error("人脸识别推理异常: " + system::panic_payload_text(std::current_exception()) + "，输入形状: " +
                        sizes);
    }
  });
}

}  // namespace zv::face_cluster::recognition
