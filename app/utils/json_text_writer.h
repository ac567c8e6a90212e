#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace zv {

// Compact JSON text whose object keys stay in the order they were written;
// QJsonObject sorts them, and browser pages and stored texts read some
// messages by position. The caller keeps begin and end calls balanced.
class JsonTextWriter {
 public:
  JsonTextWriter& beginObject();
  JsonTextWriter& endObject();
  JsonTextWriter& beginArray();
  JsonTextWriter& endArray();
  JsonTextWriter& key(std::string_view name);

  JsonTextWriter& value(qint64 number);
  JsonTextWriter& value(int number) { return value(qint64(number)); }
  JsonTextWriter& value(bool flag);
  // The shortest text that reads back as the same double, always with a
  // fraction or exponent ("2.0", not "2"), so a reader tells it from an
  // integer; null when not finite.
  JsonTextWriter& value(double number);
  JsonTextWriter& value(const QString& text);
  JsonTextWriter& value(const std::optional<QString>& text);
  JsonTextWriter& value(const std::optional<qint64>& number);
  JsonTextWriter& null();
  // Text another writer made, written where one value goes: a value, or
  // the elements of an array joined by commas (parts composed apart).
  JsonTextWriter& raw(QByteArrayView json);

  // key(name) then value(v).
  template <typename T>
  JsonTextWriter& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  // Room for [bytes] of text, when the caller knows about how much comes.
  void reserve(qsizetype bytes) { out_.reserve(bytes); }

  const QByteArray& text() const { return out_; }
  QByteArray take() { return std::move(out_); }

 private:
  void separate();
  void appendString(const char* utf8, qsizetype size);

  QByteArray out_;
  QByteArray utf8_;  // a text value's bytes, reused
  // Per open container: whether nothing was written in it yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace zv
