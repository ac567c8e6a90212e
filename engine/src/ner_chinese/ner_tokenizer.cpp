/*
 * Turns text into vocabulary ids with byte ranges that point back into the caller's own string.
 * Loading reads the vocabulary, the switches and the special tokens that surround a text; encoding
 * then decodes UTF-8, filters and splits the characters into words, and cuts those words into
 * pieces by longest match. Two offset systems meet here: pieces are found in the normalised word,
 * and the ranges handed out are in the original text. The link between them is the per-character
 * source list kept with each word, so starts and source must grow together.
 */
#include "ner_chinese/ner_tokenizer.hpp"

#include "common/utf8_scalar.hpp"

#include <nlohmann/json.hpp>

namespace zv::ner_chinese {
namespace {

// One decoded character with the half-open byte range it came from; the range outlives
// normalisation and ends up in the token offsets.
struct Char {
  char32_t cp;
  size_t begin, end;  // bytes in the original text
};

// The lead byte decides the length. A byte that can't lead a sequence becomes a character of its
// own with its raw value, so decoding always advances, and a sequence cut off by the end of the
// text has its range clamped there.
std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Keeps the payload bits of the lead byte: for n = 3 the mask is 0x3F >> 2 = 0x0F. The bytes
    // E4 B8 AD give 4, then 0x138, then 0x4E2D.
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({cp, i, std::min(i + n, s.size())});
    i += n;
  }
  return out;
}

bool is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F;
}
// Tab, line feed and carriage return are left out because encode drops control characters before
// it tests for whitespace; counted here, they would join two words instead of parting them.
bool is_control(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0); }
bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2CEAF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}
// ASCII punctuation and the general punctuation, CJK and full-width blocks.
bool is_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126) ||
         (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

// Ids of the special pieces of a template, in order. The file's own table comes first and may give
// several ids for one name; the vocabulary is the fallback. A name found in neither adds nothing.
std::vector<uint32_t> special_ids(const nlohmann::json& spec, const nlohmann::json& specials,
                                  const std::unordered_map<std::string, uint32_t>& vocab) {
  std::vector<uint32_t> ids;
  for (const auto& piece : spec) {
    if (!piece.contains("SpecialToken")) continue;
    const std::string name = piece["SpecialToken"].at("id").get<std::string>();
    if (specials.contains(name)) {
      for (const auto& id : specials[name].at("ids")) ids.push_back(id.get<uint32_t>());
    } else if (auto it = vocab.find(name); it != vocab.end()) {
      ids.push_back(it->second);
    }
  }
  return ids;
}

}  // namespace

Result<Tokenizer> Tokenizer::from_json(std::string_view text) {
  Tokenizer t;
  try {
    const auto json = nlohmann::json::parse(text);
    const auto& model = json.at("model");
    // A model without a type is accepted; only a different type is refused.
    if (model.contains("type") && model["type"] != "WordPiece") return make_error("不支持的 tokenizer 模型类型");
    const auto& vocab = model.at("vocab");
    if (!vocab.is_object() || vocab.empty()) return make_error("model.vocab 为空");
    for (const auto& [token, id] : vocab.items()) t.vocab_.emplace(token, id.get<uint32_t>());
    const std::string unk = model.value("unk_token", std::string("[UNK]"));
    // If the vocabulary lacks the unknown token, the id stays 0.
    if (auto it = t.vocab_.find(unk); it != t.vocab_.end()) t.unk_id_ = it->second;
    t.prefix_ = model.value("continuing_subword_prefix", std::string("##"));
    t.max_chars_per_word_ = model.value("max_input_chars_per_word", size_t(100));
    // A missing or null normaliser leaves the three switches at their defaults, which are on.
    if (const auto& n = json.value("normalizer", nlohmann::json()); n.is_object()) {
      t.lowercase_ = n.value("lowercase", true);
      t.chinese_chars_ = n.value("handle_chinese_chars", true);
      t.clean_text_ = n.value("clean_text", true);
    }
    if (const auto& p = json.value("post_processor", nlohmann::json()); p.is_object()) {
      if (p.value("type", std::string()) == "BertProcessing") {
        // Here cls and sep are pairs of token and id, so index 1 is the id.
        t.before_ = {p.at("cls").at(1).get<uint32_t>()};
        t.after_ = {p.at("sep").at(1).get<uint32_t>()};
      } else if (p.contains("single")) {
        const auto& single = p["single"];
        const auto specials = p.value("special_tokens", nlohmann::json::object());
        // The template is split at its first Sequence piece: special, Sequence, special gives one
        // id before the text and one after. Without a Sequence all the specials go before it.
        size_t seq = 0;
        while (seq < single.size() && !single[seq].contains("Sequence")) ++seq;
        t.before_ = special_ids(nlohmann::json(std::vector<nlohmann::json>(single.begin(), single.begin() + long(seq))),
                                specials, t.vocab_);
        if (seq < single.size()) {
          t.after_ = special_ids(nlohmann::json(std::vector<nlohmann::json>(single.begin() + long(seq) + 1, single.end())),
                                 specials, t.vocab_);
        }
      }
    }
  } catch (const nlohmann::json::exception& e) {
    return make_error(e.what());
  }
  return t;
}

// Greedy search: from each start the longest piece in the vocabulary wins, and the end moves back
// one character at a time. A non-empty word yields either its full run of pieces or a single
// unknown token for the whole word.
void Tokenizer::word_pieces(std::string_view word, size_t base, const std::vector<size_t>& starts,
                            Encoding& out) const {
  // `starts` holds the byte offset (in `word`) of each character and the end.
  if (starts.size() - 1 > max_chars_per_word_) {
    out.ids.push_back(unk_id_);
    out.offsets.emplace_back(base, base + word.size());
    return;
  }
  // Collected apart from out, so that a word failing halfway leaves no partial pieces behind.
  Encoding pieces;
  size_t start = 0;
  while (start + 1 < starts.size()) {
    size_t end = starts.size() - 1;
    bool found = false;
    while (end > start) {
      std::string piece(word.substr(starts[start], starts[end] - starts[start]));
      // The prefix serves the lookup only; offsets are taken from starts and don't include it.
      if (start > 0) piece = prefix_ + piece;
      if (auto it = vocab_.find(piece); it != vocab_.end()) {
        pieces.ids.push_back(it->second);
        pieces.offsets.emplace_back(base + starts[start], base + starts[end]);
        found = true;
        break;
      }
      --end;
    }
    if (!found) {
      out.ids.push_back(unk_id_);
      out.offsets.emplace_back(base, base + word.size());
      return;
    }
    start = end;
  }
  out.ids.insert(out.ids.end(), pieces.ids.begin(), pieces.ids.end());
  out.offsets.insert(out.offsets.end(), pieces.offsets.begin(), pieces.offsets.end());
}

Encoding Tokenizer::encode(std::string_view text) const {
  // Words of the normalised text, each character remembering its bytes in
  // the original; Chinese characters and punctuation stand alone.
  struct Word {
    std::string text;
    std::vector<size_t> starts;  // byte offsets within `text`, then its size
    std::vector<std::pair<size_t, size_t>> source;  // original bytes per character
  };
  std::vector<Word> words;
  Word current;
  // Closes the current word. The final size makes starts one longer than source, which word_pieces
  // and the mapping below rely on. With no word open it does nothing, so repeated spaces are
  // harmless.
  auto flush = [&] {
    if (current.text.empty()) return;
    current.starts.push_back(current.text.size());
    words.push_back(std::move(current));
    current = Word{};
  };
  for (const Char& c : decode(text)) {
    // A dropped character does not end the word: letters on both sides of it join.
    if (clean_text_ && (c.cp == 0 || c.cp == 0xFFFD || is_control(c.cp))) continue;
    if (is_whitespace(c.cp)) {
      flush();
      continue;
    }
    const bool alone = (chinese_chars_ && is_cjk(c.cp)) || is_punctuation(c.cp);
    if (alone) flush();
    // Only ASCII letters are lowered, so the byte length stays the same.
    const char32_t cp = (lowercase_ && c.cp >= 'A' && c.cp <= 'Z') ? c.cp + 32 : c.cp;
    current.starts.push_back(current.text.size());
    append_utf8(current.text, cp);
    current.source.emplace_back(c.begin, c.end);
    if (alone) flush();
  }
  flush();

  Encoding out;
  for (uint32_t id : before_) {
    out.ids.push_back(id);
    out.offsets.emplace_back(0, 0);
  }
  // Room for the text once the specials are counted: 510 with one on each side.
  const size_t limit = kMaxTokens - before_.size() - after_.size();
  for (const Word& w : words) {
    if (out.ids.size() - before_.size() >= limit) break;
    Encoding pieces;
    word_pieces(w.text, 0, w.starts, pieces);
    // The limit is tested per piece, so the cut can fall inside a word.
    for (size_t k = 0; k < pieces.ids.size() && out.ids.size() - before_.size() < limit; ++k) {
      // Map the piece's normalised bytes back to the original characters.
      const auto [b, e] = pieces.offsets[k];
      // first becomes the character containing byte b, last the final one starting before e. With
      // starts {0, 1, 2} and the piece (1, 2) both are 1. A piece across a dropped character
      // covers its bytes too.
      size_t first = 0, last = 0;
      while (first + 1 < w.starts.size() && w.starts[first + 1] <= b) ++first;
      while (last + 1 < w.starts.size() - 1 && w.starts[last + 1] < e) ++last;
      out.ids.push_back(pieces.ids[k]);
      out.offsets.emplace_back(w.source[first].first, w.source[last].second);
    }
  }
  for (uint32_t id : after_) {
    out.ids.push_back(id);
    out.offsets.emplace_back(0, 0);
  }
  return out;
}

}  // namespace zv::ner_chinese
