#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace zv {

// Compact JSON text whose object keys stay in the order they were written;
// QJsonObject sorts them, and browser pages and stored texts read some
// messages by position. The caller keeps begin and end calls balanced.
// Values written at the top level follow one another with nothing between
// them, so one writer can hold many separate texts.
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
  // Text as stored bytes: written as value(QString::fromUtf8(text)) would
  // write it, ill-formed sequences as U+FFFD and a leading byte order mark
  // dropped, but without the round trip when the bytes are sound.
  JsonTextWriter& value(QUtf8StringView text);
  JsonTextWriter& value(const std::optional<QUtf8StringView>& text);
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
  void reserve(qsizetype bytes);

  qsizetype size() const { return size_; }
  // The text so far, valid until the next write.
  const QByteArray& text() const;
  QByteArray take();

 private:
  // Inlined: a snapshot makes about fifty writes a photo.
  [[gnu::always_inline]] void put(const char* bytes, qsizetype n) {
    if (n == 0) return;
    if (out_.size() - size_ < n) grow(n);
    std::memcpy(room_ + size_, bytes, size_t(n));
    size_ += n;
  }
  [[gnu::always_inline]] void put(char c) {
    if (out_.size() == size_) grow(1);
    room_[size_++] = c;
  }
  [[gnu::always_inline]] void separate() {
    if (after_key_) {
      after_key_ = false;
    } else if (!empty_.empty()) {
      if (!empty_.back()) put(',');
      empty_.back() = false;
    }
  }
  void grow(qsizetype n);
  void appendString(const char* utf8, qsizetype size);

  // The text is out_'s first size_ bytes and the rest is room, so that a
  // write is one copy: QByteArray's own appends cost most of a snapshot's
  // composing. text() and take() trim the room.
  mutable QByteArray out_;
  char* room_ = nullptr;  // out_'s bytes, taken again after each growth
  qsizetype size_ = 0;
  QByteArray utf8_;  // a text value's bytes, reused
  // Per open container: whether nothing was written in it yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace zv
