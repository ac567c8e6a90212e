#include "utils/json_text_writer.h"

#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighs = 0x8080808080808080ULL;

quint64 wordAt(const char* p) {
  quint64 word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether none of eight bytes is a control character, a quote or a
// backslash: a byte below n sets its high bit in (x - n) & ~x.
bool plainWord(quint64 x) {
  auto below = [](quint64 v, quint64 n) { return (v - kOnes * n) & ~v & kHighs; };
  return (below(x, 0x20) | below(x ^ (kOnes * '"'), 1) | below(x ^ (kOnes * '\\'), 1)) == 0;
}

bool plainByte(unsigned char u) { return u >= 0x20 && u != '"' && u != '\\'; }

// Read a word at a time, the last word overlapping the one before it; a
// text shorter than a word a byte at a time (a padded copy would stall the
// wide read of bytes just stored).
bool plainText(const char* p, qsizetype size) {
  if (size < 8) {
    return std::all_of(p, p + size, [](char c) { return plainByte(static_cast<unsigned char>(c)); });
  }
  for (qsizetype i = 0; i + 8 < size; i += 8) {
    if (!plainWord(wordAt(p + i))) return false;
  }
  return plainWord(wordAt(p + size - 8));
}

bool isAscii(QByteArrayView bytes) {
  const char* p = bytes.data();
  const qsizetype size = bytes.size();
  if (size < 8) return std::all_of(p, p + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  for (qsizetype i = 0; i + 8 < size; i += 8) {
    if (wordAt(p + i) & kHighs) return false;
  }
  return (wordAt(p + size - 8) & kHighs) == 0;
}

}  // namespace

void JsonTextWriter::grow(qsizetype n) {
  out_.resize(std::max(size_ + n, 2 * out_.size() + 64));
  room_ = out_.data();
}

void JsonTextWriter::reserve(qsizetype bytes) {
  if (bytes > out_.size()) grow(bytes - size_);
}

const QByteArray& JsonTextWriter::text() const {
  out_.resize(size_);
  return out_;
}

QByteArray JsonTextWriter::take() {
  out_.resize(size_);
  size_ = 0;
  room_ = nullptr;
  return std::move(out_);
}

JsonTextWriter& JsonTextWriter::beginObject() {
  separate();
  put('{');
  empty_.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::endObject() {
  put('}');
  empty_.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::beginArray() {
  separate();
  put('[');
  empty_.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::endArray() {
  put(']');
  empty_.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::key(std::string_view name) {
  separate();
  appendString(name.data(), qsizetype(name.size()));
  put(':');
  after_key_ = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::value(qint64 number) {
  separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  put(digits, end - digits);
  return *this;
}

JsonTextWriter& JsonTextWriter::raw(QByteArrayView json) {
  separate();
  put(json.data(), json.size());
  return *this;
}

JsonTextWriter& JsonTextWriter::value(bool flag) {
  separate();
  if (flag) {
    put("true", 4);
  } else {
    put("false", 5);
  }
  return *this;
}

JsonTextWriter& JsonTextWriter::value(double number) {
  if (!std::isfinite(number)) return null();
  separate();
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  const QByteArray digits(buffer, ec == std::errc() ? end - buffer : 0);
  put(digits.constData(), digits.size());
  if (!digits.contains('.') && !digits.contains('e')) put(".0", 2);
  return *this;
}

JsonTextWriter& JsonTextWriter::value(const QString& text) {
  separate();
  // Encoded into one reused buffer: a snapshot writes thousands of texts.
  QStringEncoder encode(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  utf8_.resize(encode.requiredSpace(text.size()));
  const char* end = encode.appendToBuffer(utf8_.data(), text);
  appendString(utf8_.constData(), end - utf8_.constData());
  return *this;
}

JsonTextWriter& JsonTextWriter::value(const std::optional<QString>& text) {
  return text ? value(*text) : null();
}

JsonTextWriter& JsonTextWriter::value(QUtf8StringView text) {
  // A page closes its socket on a text frame that is not UTF-8, and
  // QString::fromUtf8 drops a leading mark: both go the QString way.
  const QByteArrayView bytes(reinterpret_cast<const char*>(text.data()), text.size());
  if (!isAscii(bytes) && (!bytes.isValidUtf8() || bytes.startsWith("\xEF\xBB\xBF"))) {
    return value(QString::fromUtf8(bytes));
  }
  separate();
  appendString(bytes.data(), bytes.size());
  return *this;
}

JsonTextWriter& JsonTextWriter::value(const std::optional<QUtf8StringView>& text) {
  return text ? value(*text) : null();
}

JsonTextWriter& JsonTextWriter::value(const std::optional<qint64>& number) {
  return number ? value(*number) : null();
}

JsonTextWriter& JsonTextWriter::null() {
  separate();
  put("null", 4);
  return *this;
}

void JsonTextWriter::appendString(const char* utf8, qsizetype size) {
  static const char* const hex = "0123456789abcdef";
  put('"');
  // Most texts need no escape, and are found so eight bytes at a time: a
  // snapshot writes thousands of keys, names and remarks.
  if (plainText(utf8, size)) {
    put(utf8, size);
    put('"');
    return;
  }
  qsizetype run = 0;
  for (qsizetype i = 0; i < size; ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    if (plainByte(u)) continue;
    put(utf8 + run, i - run);
    run = i + 1;
    switch (u) {
      case '"': put("\\\"", 2); break;
      case '\\': put("\\\\", 2); break;
      case '\n': put("\\n", 2); break;
      case '\r': put("\\r", 2); break;
      case '\t': put("\\t", 2); break;
      case '\b': put("\\b", 2); break;
      case '\f': put("\\f", 2); break;
      default:
        put("\\u00", 4);
        put(hex[u >> 4]);
        put(hex[u & 0xF]);
    }
  }
  put(utf8 + run, size - run);
  put('"');
}

}  // namespace zv
