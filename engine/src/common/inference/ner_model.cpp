/*
 * Builds a NER engine from a session slot the caller already holds and a tokenizer parsed from
 * JSON. The path variant only reads the file, then hands its bytes to the in-memory variant, so
 * both go through the same checks.
 */
#include "common/inference/ner_model.hpp"

#include <fstream>
#include <iterator>

#include "common/inference/error_text.hpp"
#include "common/log/log.hpp"
#include "ner_chinese/ner_tokenizer.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::ner_chinese {

Result<std::shared_ptr<NerEngine>> load_ner_model_from_bytes(SlotPtr slot, std::span<const uint8_t> tokenizer) {
  const std::string_view text(reinterpret_cast<const char*>(tokenizer.data()), tokenizer.size());
  // Checked before parsing, so bad bytes get their own message instead of a JSON parse error.
  if (!wire::is_valid_utf8(text)) return make_error("加载 tokenizer 失败: stream did not contain valid UTF-8");
  auto parsed = Tokenizer::from_json(text);
  if (!parsed.ok()) return make_error("加载 tokenizer 失败: " + parsed.message());
  auto engine = std::make_shared<NerEngine>();
  engine->slot = std::move(slot);
  engine->tokenizer = std::make_shared<const Tokenizer>(std::move(parsed).value());
  log::info("zorvik_ai_native::ner_chinese", "✓ 中文 NER 模型加载成功");
  return engine;
}

Result<std::shared_ptr<NerEngine>> load_ner_model(SlotPtr slot, const std::string& tokenizer_path) {
  // Binary mode keeps the bytes as they are on disk, without newline translation.
  std::ifstream in(tokenizer_path, std::ios::binary);
  if (!in) return make_error("加载 tokenizer 失败: 无法打开 " + tokenizer_path);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return load_ner_model_from_bytes(std::move(slot), bytes);
}

}  // namespace zv::ner_chinese
