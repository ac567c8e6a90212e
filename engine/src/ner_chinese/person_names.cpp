/*
 * Finds one person name per text with a token-labelling model. A text is trimmed and encoded, the
 * model scores the labels of each token, the best labels are joined into byte spans, and the
 * longest acceptable span is cut out of the text. If that gives nothing, the same path runs once
 * more with a short "name:" prefix in Chinese as context. Failures inside a row are reported as
 * results up to the hint step, which turns them into an absent name, so a batch has one entry per
 * input.
 */
#include "ner_chinese/person_names.hpp"

#include <limits>

#include "api/operation_registry.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "ner_chinese/ner_tokenizer.hpp"

namespace zv::ner_chinese {
namespace {

// Names are the customer's: every line that shows one is at debug level.
constexpr std::string_view kTarget = "zorvik_ai_native::ner_chinese";
constexpr std::string_view kApiTarget = "zorvik_ai_native::api";
// Label numbers that open and continue a name; build_spans treats any other label as outside.
constexpr uint32_t kBegin = 1, kInside = 2;
// Used only to recognise which axis of the model output holds the labels.
constexpr int64_t kLabels = 9;
// Limits in characters, not bytes, both inclusive.
constexpr size_t kShortest = 2, kLongest = 20;

std::string shape_text(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

std::string debug_text(const std::optional<std::string>& name) { return name ? "Some(\"" + *name + "\")" : "None"; }

// True at the end of the text or on a byte that isn't a UTF-8 continuation (10xxxxxx). A position
// past the end is false, so it also serves as a range check.
bool boundary(const std::string& s, size_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// Counts the bytes that start a character: two Chinese characters of three bytes each give 2, not
// 6.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string trim(const std::string& s) {
  // Tests for whitespace at byte i and sets len to its byte length, which is 1, 2 or 3; len is
  // meaningful only when the result is true.
  auto space = [&](size_t i, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return len = 1, true;
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) return len = 3, true;  // ideographic space
    if (s.compare(i, 2, "\xC2\xA0") == 0) return len = 2, true;
    return false;
  };
  size_t b = 0, len = 0;
  while (b < s.size() && space(b, len)) b += len;
  size_t e = s.size();
  // UTF-8 can't be tested from its last byte, so k steps back over continuation bytes to the lead
  // byte. After a three-byte character an ideographic space ends at e = 6: k reaches 3, 3 + 3 = 6
  // matches, and e becomes 3.
  for (;;) {
    size_t k = e;
    while (k > b && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80) --k;
    if (k <= b) break;
    --k;
    if (!space(k, len) || k + len != e) break;
    e = k;
  }
  return s.substr(b, e - b);
}

// The tensor refers to the vector's memory without copying it, so the vector must stay alive and
// keep its size until the run is over.
Ort::Value int64_tensor(std::vector<int64_t>& values) {
  static const Ort::MemoryInfo info = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  const int64_t shape[2] = {1, int64_t(values.size())};
  return Ort::Value::CreateTensor<int64_t>(info, values.data(), values.size(), shape, 2);
}

}  // namespace

// Picks the highest-scoring label per token and accepts both axis orders, [1, tokens, labels] and
// [1, labels, tokens]. Only the first batch is read.
Result<std::vector<uint32_t>> token_labels(const std::vector<int64_t>& shape, const std::vector<float>& logits,
                                           size_t tokens) {
  if (shape.size() != 3) return make_error("中文 NER logits 维度异常: " + shape_text(shape));
  // If both axes are 9 long, the labels are taken to be last.
  const bool labels_second = shape[1] == kLabels && shape[2] != kLabels;
  // A negative dimension counts as 0 before the conversion to unsigned, which would otherwise make
  // it huge.
  const auto seq = size_t(std::max<int64_t>(labels_second ? shape[2] : shape[1], 0));
  const auto labels = size_t(std::max<int64_t>(labels_second ? shape[1] : shape[2], 0));
  if (seq != tokens) {
    log::debug(kTarget, "中文 NER seq 与 tokenizer 不一致: onnx_seq=" + std::to_string(seq) +
                            " tok_seq=" + std::to_string(tokens));
  }
  // When model and tokenizer disagree on the length, the surplus tokens get no label.
  const size_t take = std::min(seq, tokens);
  if (logits.size() < take * labels) return make_error("中文 NER logits 数据不足");
  // A token whose scores are all NaN keeps label 0, which is outside a name.
  std::vector<uint32_t> out(take, 0);
  for (size_t t = 0; t < take; ++t) {
    float best = -std::numeric_limits<float>::infinity();
    for (size_t l = 0; l < labels; ++l) {
      const float v = labels_second ? logits[l * seq + t] : logits[t * labels + l];
      if (v > best) {  // ties keep the lower label; NaN never wins
        best = v;
        out[t] = uint32_t(l);
      }
    }
  }
  return out;
}

// Joins labelled tokens into byte ranges. Offsets (0,3), (3,6), (6,9) with labels 1, 2, 0 give the
// single span (0,6). Two begin labels in a row give two spans.
std::vector<Span> build_spans(const std::vector<uint32_t>& labels, const std::vector<Span>& offsets) {
  std::vector<Span> spans;
  Span current{0, 0};
  bool open = false;
  auto close = [&] {
    // Empty ranges are dropped: a special token has the offset (0, 0), so labelled as a name on
    // its own it gives no span.
    if (open && current.second > current.first) spans.push_back(current);
    open = false;
  };
  for (size_t t = 0; t < labels.size() && t < offsets.size(); ++t) {
    if (labels[t] == kBegin) {
      close();
      current = offsets[t];
      open = true;
    } else if (labels[t] == kInside) {
      if (open) {
        current.second = offsets[t].second;
      } else {
        // An inside label with no open span starts one, so a name whose first token missed its
        // begin label is still found.
        current = offsets[t];
        open = true;
      }
    } else {
      close();
    }
  }
  close();
  return spans;
}

std::optional<std::string> pick_name(const std::string& text, const std::vector<Span>& spans) {
  std::optional<std::string> best;
  size_t best_len = 0;
  for (const auto& [b, e] : spans) {
    // Spans count bytes, so one that ends past the text or splits a character is skipped before
    // substr can cut invalid UTF-8.
    if (e > text.size() || !boundary(text, b) || !boundary(text, e)) continue;
    std::string candidate = text.substr(b, e - b);
    const size_t len = char_count(candidate);
    log::debug(kTarget, "[NER] 候选片段: '" + candidate + "' (bytes:" + std::to_string(b) + ".." +
                            std::to_string(e) + ", chars:" + std::to_string(len) + ")");
    if (len < kShortest || len > kLongest) {
      log::debug(kTarget, "[NER] 过滤候选（长度限制）: '" + candidate + "'");
      continue;
    }
    // Strictly longer, so among equally long candidates the earliest wins.
    if (len > best_len) {
      best = std::move(candidate);
      best_len = len;
    }
  }
  return best;
}

// An error means the model could not be run or read; success with an empty optional means that no
// name was found. The spans index the very string given here, so encoding and cutting must use the
// same text.
Result<std::optional<std::string>> extract_person_names(const NerEngine& model, const std::string& text) {
  log::debug(kTarget, "[NER] 输入文本: '" + text + "'");
  const Encoding enc = model.tokenizer->encode(text);
  if (enc.ids.empty()) {
    log::info(kTarget, "[NER] tokenizer 结果为空");
    return std::optional<std::string>{};
  }
  const size_t n = enc.ids.size();
  log::info(kTarget, "[NER] token 数: " + std::to_string(n));
  auto labels = model_registry::run_with_ep_fallback(
      "chinese_ner", *model.slot, [&](OnnxSession& s) -> Result<std::vector<uint32_t>> {
        // There is one unpadded text, so the mask is 1 throughout and the token types are 0. These
        // vectors back the input tensors and therefore live in the callback until the run has
        // finished.
        std::vector<int64_t> ids(enc.ids.begin(), enc.ids.end()), mask(n, 1), types(n, 0);
        std::vector<Ort::Value> inputs;
        for (const auto& name : s.input_names()) {
          // Inputs follow the order in which the session names them; a name other than these two
          // receives the token ids.
          inputs.push_back(int64_tensor(name == "attention_mask" ? mask : name == "token_type_ids" ? types : ids));
        }
        auto outputs = s.run(inputs);
        if (!outputs.ok()) return outputs.error();
        if (outputs->empty()) return make_error("中文 NER 无输出");
        auto& first = (*outputs)[0];
        const auto info = first.GetTensorTypeAndShapeInfo();
        // The element type must be settled before the data is read as float.
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("中文 NER 输出不是 f32");
        const std::vector<int64_t> shape = info.GetShape();
        const float* data = first.GetTensorData<float>();
        const std::vector<float> logits(data, data + info.GetElementCount());
        log::debug(kTarget, "[NER] logits 维度: " + shape_text(shape));
        return token_labels(shape, logits, n);
      });
  if (!labels.ok()) return labels.error();
  if (enc.offsets.size() < labels->size()) {
    return make_error("[NER] offsets 长度不足: offsets_len=" + std::to_string(enc.offsets.size()) +
                      " take=" + std::to_string(labels->size()));
  }
  const auto spans = build_spans(*labels, enc.offsets);
  log::info(kTarget, "[NER] 命中 PER span 数: " + std::to_string(spans.size()));
  auto name = pick_name(text, spans);
  log::debug(kTarget, "[NER] 结果: " + debug_text(name));
  return name;
}

// The plain text goes first; both an error and an empty result lead to the second attempt. An
// error there gives no name.
std::optional<std::string> extract_name_with_hint(const NerEngine& model, const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) {
    log::info(kTarget, "[NER] 空文本，跳过");
    return std::nullopt;
  }
  if (auto direct = extract_person_names(model, t); direct.ok() && *direct) {
    log::debug(kTarget, "[NER] 原文命中: '" + **direct + "'");
    return *direct;
  }
  // The prefix is part of the string passed on, so the spans already account for its bytes and
  // need no shift.
  auto hinted = extract_person_names(model, "姓名：" + t);
  std::optional<std::string> name = hinted.ok() ? *hinted : std::nullopt;
  log::debug(kTarget, "[NER] 上下文提示后结果: " + debug_text(name));
  return name;
}

// Entry i of the result belongs to texts[i]. Without a usable model the vector has the same length
// and holds no names.
std::vector<std::optional<std::string>> extract_names(const std::vector<std::string>& texts) {
  const auto handle = model_registry::get_model_handle("chinese_ner");
  if (!handle || handle->kind != ModelKind::ChineseNer || !handle->ner || !handle->ner->tokenizer) {
    log::warn(kApiTarget, "[NER] chinese_ner 未加载，返回全 None");
    return std::vector<std::optional<std::string>>(texts.size());
  }
  log::info(kApiTarget, "[NER] 开始批量抽取，人行数=" + std::to_string(texts.size()));
  std::vector<std::optional<std::string>> out;
  out.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    out.push_back(extract_name_with_hint(*handle->ner, texts[i]));
    log::debug(kApiTarget, "[NER] 行 " + std::to_string(i) + " 输入='" + texts[i] + "' 输出=" + debug_text(out.back()));
  }
  log::info(kApiTarget, "[NER] 批量抽取完成");
  return out;
}

}  // namespace zv::ner_chinese

namespace {
// Always succeeds: a model that isn't loaded shows up as empty entries, not as an error.
zv::Result<std::vector<std::optional<std::string>>> chinese_ner_extract_person_names(std::vector<std::string> texts) {
  return zv::ner_chinese::extract_names(texts);
}
}  // namespace

ZV_OPERATION_WORK(chinese_ner_extract_person_names, chinese_ner_extract_person_names);
