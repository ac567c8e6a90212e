#pragma once

// Person names in short Chinese texts (as a rule the lines read on a
// photo), picked by the token-classification model `chinese_ner`: label 1
// begins a name, label 2 continues one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::ner_chinese {

using Span = std::pair<size_t, size_t>;  // byte range of the text

// The label of each of the first `take` positions: the index of the highest
// score (ties keep the lower label; NaN never wins). `shape` must have three
// dimensions; [1, 9, n] is read with the labels along the second.
Result<std::vector<uint32_t>> token_labels(const std::vector<int64_t>& shape, const std::vector<float>& logits,
                                           size_t tokens);

// Name spans from labels and token offsets, in one pass.
std::vector<Span> build_spans(const std::vector<uint32_t>& labels, const std::vector<Span>& offsets);

// The longest candidate of 2 to 20 characters (the earlier on a tie);
// spans off character boundaries are skipped.
std::optional<std::string> pick_name(const std::string& text, const std::vector<Span>& spans);

// At most one name of `text`, or the extraction's error.
Result<std::optional<std::string>> extract_person_names(const NerEngine& model, const std::string& text);

// The trimmed text, then "姓名：" and the text when the first finds nothing.
std::optional<std::string> extract_name_with_hint(const NerEngine& model, const std::string& text);

// One entry per text; all empty (and one warning) while no model is loaded.
std::vector<std::optional<std::string>> extract_names(const std::vector<std::string>& texts);

}  // namespace zv::ner_chinese
