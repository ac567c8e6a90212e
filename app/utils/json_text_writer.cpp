#include "utils/json_text_writer.h"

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
  appendString(QByteArray(name.data(), qsizetype(name.size())));
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonTextWriter& JsonTextWriter::value(qint64 number) {
  separate();
  out_ += QByteArray::number(number);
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
  appendString(text.toUtf8());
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

void JsonTextWriter::appendString(const QByteArray& utf8) {
  static const char* const hex = "0123456789abcdef";
  out_ += '"';
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (u < 0x20) {
          out_ += "\\u00";
          out_ += hex[u >> 4];
          out_ += hex[u & 0xF];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

}  // namespace zv
