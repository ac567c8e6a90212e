#pragma once

// The named-entity engine of `chinese_ner` as the registry needs it: the
// shared session slot and the tokenizer read from its JSON file or bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::ner_chinese {

Result<std::shared_ptr<NerEngine>> load_ner_model(SlotPtr slot, const std::string& tokenizer_path);
// The tokenizer straight from memory (a bundle entry), never via a file.
Result<std::shared_ptr<NerEngine>> load_ner_model_from_bytes(SlotPtr slot, std::span<const uint8_t> tokenizer);

}  // namespace zv::ner_chinese
