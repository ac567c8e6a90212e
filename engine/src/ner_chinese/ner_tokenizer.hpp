#pragma once

// The word-piece tokenizer of the name model, read from its tokenizer.json
// (the common JSON tokenizer format): vocabulary, unknown token, piece
// prefix, the BERT normaliser switches and the special tokens the
// post-processor puts around a text. Encodings carry byte offsets into the
// original text; special tokens have (0, 0). At most 512 tokens, specials
// included, cut on the right.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace zv::ner_chinese {

struct Encoding {
  std::vector<uint32_t> ids;
  std::vector<std::pair<size_t, size_t>> offsets;  // byte ranges, one per token
};

class Tokenizer {
 public:
  static constexpr size_t kMaxTokens = 512;

  // Fails with the cause when the text is not a word-piece tokenizer file.
  static Result<Tokenizer> from_json(std::string_view json);

  Encoding encode(std::string_view text) const;
  size_t vocabulary_size() const { return vocab_.size(); }

 private:
  void word_pieces(std::string_view word, size_t base, const std::vector<size_t>& starts, Encoding& out) const;

  std::unordered_map<std::string, uint32_t> vocab_;
  uint32_t unk_id_ = 0;
  std::string prefix_ = "##";
  size_t max_chars_per_word_ = 100;
  bool lowercase_ = true;
  bool chinese_chars_ = true;
  bool clean_text_ = true;
  std::vector<uint32_t> before_, after_;
};

}  // namespace zv::ner_chinese
