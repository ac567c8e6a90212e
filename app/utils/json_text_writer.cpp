#include "utils/json_text_writer.h"

#include <QStringEncoder>

#include <charconv>
#include <cmath>

namespace zv {

void JsonTextWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
  }
}

JsonTextWriter& JsonTextWriter::beginObject() {
  separate();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::endObject() {
  out_ += '}';
  empty_.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::beginArray() {
  separate();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonTextWriter& JsonTextWriter::endArray() {
  out_ += ']';
  empty_.pop_back();
  return *this;
}

JsonTextWriter& JsonTextWriter::key(std::string_view name) {
  separate();
  appendString(name.data(), qsizetype(name.size()));
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::value(qint64 number) {
  separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out_.append(digits, end - digits);
  return *this;
}

JsonTextWriter& JsonTextWriter::raw(QByteArrayView json) {
  separate();
  out_.append(json);
  return *this;
}

JsonTextWriter& JsonTextWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonTextWriter& JsonTextWriter::value(double number) {
  if (!std::isfinite(number)) return null();
  separate();
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  const QByteArray digits(buffer, ec == std::errc() ? end - buffer : 0);
  out_ += digits;
  if (!digits.contains('.') && !digits.contains('e')) out_ += ".0";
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

JsonTextWriter& JsonTextWriter::value(const std::optional<qint64>& number) {
  return number ? value(*number) : null();
}

JsonTextWriter& JsonTextWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

void JsonTextWriter::appendString(const char* utf8, qsizetype size) {
  static const char* const hex = "0123456789abcdef";
  out_ += '"';
  // Plain runs go in whole: a snapshot writes thousands of names and remarks,
  // and a byte at a time cost most of its composing.
  qsizetype run = 0;
  for (qsizetype i = 0; i < size; ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    if (u >= 0x20 && u != '"' && u != '\\') continue;
    out_.append(utf8 + run, i - run);
    run = i + 1;
    switch (u) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        out_ += "\\u00";
        out_ += hex[u >> 4];
        out_ += hex[u & 0xF];
    }
  }
  out_.append(utf8 + run, size - run);
  out_ += '"';
}

}  // namespace zv
