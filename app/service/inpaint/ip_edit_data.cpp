/*
 * Turns one photo's brush strokes into compact JSON and reads that text back under strict rules.
 * Reading runs on the parsed document, with IpJsonRead collecting any wrong form in one flag that
 * fromJson checks before it returns data. The stroke count also needs the raw text, because the
 * parsed value no longer shows whether it was written as 2 or 2.0; ipTopLevelRawValues fetches
 * that text.
 */
#include "service/inpaint/ip_edit_data.h"

#include "utils/json_text_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariant>

namespace zv {

QByteArray IpImageEditData::toJson() const {
  JsonTextWriter w;
  // The "v" entry is written only; fromJson does not look at it.
  w.beginObject().field("v", 1).key("strokes").beginArray();
  for (const IpStrokeData& s : strokes) {
    w.beginObject().key("points").beginArray();
    for (const QPointF& p : s.points) w.beginArray().value(p.x()).value(p.y()).endArray();
    w.endArray().field("brushRadius", s.brushRadius).field("isErase", s.isErase).endObject();
  }
  w.endArray().field("confirmedStrokeCount", confirmedStrokeCount).field("hasEdits", hasEdits).endObject();
  return w.take();
}

namespace {

// The reading rules: absent and null take the default; a wrong form ends
// the read (nullopt out of the whole file).
struct IpJsonRead {
  // Once false it stays false, so several values can be read before one check. What a method
  // returns after a failure is a mere placeholder.
  bool ok = true;

  bool absent(const QJsonValue& v) const { return v.isUndefined() || v.isNull(); }
  bool flag(const QJsonValue& v, bool fallback) {
    if (absent(v)) return fallback;
    if (!v.isBool()) ok = false;
    return v.toBool();
  }
  double number(const QJsonValue& v, double fallback) {
    if (absent(v)) return fallback;
    if (!v.isDouble()) ok = false;
    return v.toDouble();
  }
  // The parser keeps 2.0 as the integer 2, so the text it was written as
  // decides (`raw`: the value's characters as they stand in the file).
  qint64 integer(const QJsonValue& v, const QList<QByteArray>& raw) {
    if (absent(v)) return 0;
    // No raw text means the key was not found as spelled, for example because it was written with
    // escapes; the number is then refused.
    bool written = !raw.isEmpty();
    // With a repeated key every occurrence must be a plain integer: 2 and 3.0 together are
    // refused.
    for (const QByteArray& r : raw) {
      if (r.contains('.') || r.contains('e') || r.contains('E')) written = false;
    }
    // The type check also refuses integers beyond 64 bits, which the parser keeps as doubles.
    if (!v.isDouble() || !written || v.toVariant().typeId() != QMetaType::LongLong) {
      ok = false;
      return 0;
    }
    return v.toInteger();
  }
  QJsonArray array(const QJsonValue& v) {
    if (absent(v)) return {};
    // A wrong type yields an empty array, so a caller's loop body may never run; the flag has to
    // be checked after the loop too.
    if (!v.isArray()) ok = false;
    return v.toArray();
  }
  IpStrokeData stroke(const QJsonValue& v) {
    IpStrokeData s;
    if (!v.isObject()) {
      ok = false;
      return s;
    }
    const QJsonObject o = v.toObject();
    for (const QJsonValue& p : array(o.value(QLatin1String("points")))) {
      const QJsonArray xy = p.toArray();
      // Further elements are ignored: [1,2,9] reads as the point (1,2).
      if (!p.isArray() || xy.size() < 2 || !xy[0].isDouble() || !xy[1].isDouble()) {
        ok = false;
        return s;
      }
      s.points << QPointF(xy[0].toDouble(), xy[1].toDouble());
    }
    s.brushRadius = number(o.value(QLatin1String("brushRadius")), IpStrokeData::kDefaultBrushRadius);
    s.isErase = flag(o.value(QLatin1String("isErase")), false);
    return s;
  }
};

// The raw texts of every value of `key` in the top-level object of an
// already valid JSON text.
QList<QByteArray> ipTopLevelRawValues(const QByteArray& text, const QByteArray& key) {
  QList<QByteArray> out;
  int depth = 0;
  bool inString = false;
  qsizetype stringStart = 0;
  QByteArray lastKey;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (inString) {
      // Skipping the escaped character keeps \" from ending the string.
      if (ch == '\\') {
        ++i;
      } else if (ch == '"') {
        inString = false;
        // String values at this depth land here too, but in valid JSON a colon follows only a key,
        // so lastKey is right whenever it is compared.
        if (depth == 1) lastKey = text.mid(stringStart, i - stringStart);
      }
      continue;
    }
    if (ch == '"') {
      inString = true;
      stringStart = i + 1;
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      --depth;
    } else if (ch == ':' && depth == 1 && lastKey == key) {
      // Numbers and null hold no comma or brace, so they are taken whole: {"a": 2.0} gives "2.0"
      // for the key a. Other values may be cut short, but integer() refuses them by type. The main
      // loop's position is not moved, so it still counts the value's own brackets.
      qsizetype end = i + 1;
      while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
      out << text.mid(i + 1, end - i - 1).trimmed();
    }
  }
  return out;
}

}  // namespace

std::optional<IpImageEditData> IpImageEditData::fromJson(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  IpJsonRead read;
  IpImageEditData data;
  for (const QJsonValue& s : read.array(o.value(QLatin1String("strokes")))) {
    data.strokes << read.stroke(s);
    if (!read.ok) return std::nullopt;
  }
  data.confirmedStrokeCount = read.integer(o.value(QLatin1String("confirmedStrokeCount")),
                                           ipTopLevelRawValues(text, "confirmedStrokeCount"));
  data.hasEdits = read.flag(o.value(QLatin1String("hasEdits")), false);
  // Catches a strokes value that is no array, as well as a bad count or flag.
  if (!read.ok) return std::nullopt;
  return data;
}

}  // namespace zv
