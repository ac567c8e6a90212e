/*
 * Writes an adjust state as XMP text and reads it back. The writer walks the field table once for
 * doubles and once for lists, with hand-kept key lists supplying the flags and integers in their
 * fixed places. The reader gathers attributes into a hash first and then walks the field table, so
 * file order has no effect and unknown keys drop out. Its result starts from the defaults and ends
 * with the body skin values synced to the face.
 */
#include "data/portrait_retouch/pr_sidecar_format.h"

#include <QHash>
#include <QRegularExpression>

#include "utils/number_text.h"

namespace zv {

namespace {

const char* const kNamespaceUri = "http://zorvik.ai/ns/retouch/1.0/";
const char* const kRdfUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The flag keys in file order; the last four were added later, so files
// without them still load (as linked).
const std::vector<const char*>& boolKeys() {
  static const std::vector<const char*> keys = {
      "cheekboneLinked",     "jawlineLinked",       "pointedChinLinked", "browThicknessLinked",
      "browDistanceLinked",  "browTiltLinked",      "browShapeLinked",   "browPositionLinked",
      "hairVolumeLinked",    "lensConstrainCrop",   "cropFlipH",         "cropFlipV",
      "eyeSizeLinked",       "eyeDistanceLinked",   "eyeTiltLinked",     "eyePositionLinked"};
  return keys;
}

const std::vector<const char*>& intKeys() {
  static const std::vector<const char*> keys = {"cropRotation90", "skinPresetIndex"};
  return keys;
}

QByteArray joinList(const PrPointList& list) {
  QStringList parts;
  for (double v : *list) parts << formatShortestDouble(v);
  return parts.join(QLatin1Char(',')).toLatin1();
}

// The value goes in without escaping, so callers must pass text free of quotes and markup
// characters; numbers, commas, true and false meet that.
void attribute(QByteArray& out, const char* key, const QByteArray& value) {
  out += "\n      zorvik:";
  out += key;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace

QByteArray serializePrSidecar(const PrAdjustState& state) {
  QByteArray out;
  out.reserve(8192);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  out += QByteArray("  <rdf:RDF xmlns:rdf=\"") + kRdfUri + "\">\n";
  out += "    <rdf:Description rdf:about=\"\"";
  out += QByteArray("\n      xmlns:zorvik=\"") + kNamespaceUri + '"';
  for (const PrFieldInfo& f : prAdjustFields()) {
    if (f.kind == PrFieldKind::Double) {
      attribute(out, f.name, formatShortestDouble(state.doubleAt(PrDouble(f.slot))).toLatin1());
    }
  }
  // Every key must name a field of the matching kind, since the lookup result is dereferenced
  // unchecked. Unlike doubles and lists, a new flag is not written until its key is added to
  // boolKeys(); the same holds for integers and intKeys().
  for (const char* key : boolKeys()) {
    attribute(out, key, state.boolAt(PrBool(prAdjustField(QString::fromLatin1(key))->slot)) ? "true" : "false");
  }
  for (const PrFieldInfo& f : prAdjustFields()) {
    if (f.kind == PrFieldKind::List) attribute(out, f.name, joinList(state.listAt(PrList(f.slot))));
  }
  for (const char* key : intKeys()) {
    attribute(out, key, QByteArray::number(state.intAt(PrInt(prAdjustField(QString::fromLatin1(key))->slot))));
  }
  out += " />\n";
  out += "  </rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  return out;
}

std::vector<double> parsePrSidecarList(QStringView text) {
  if (text.isEmpty()) return *prIdentityCurve();
  std::vector<double> out;
  for (QStringView piece : text.split(QLatin1Char(','))) {
    if (const auto v = parseDecimalDouble(piece)) out.push_back(*v);
  }
  // Counts what is left after unreadable pieces are dropped: "0,0,1" has three numbers and becomes
  // the identity curve, while "0,0,x,1,1" keeps four and is used as 0, 0, 1, 1.
  if (out.size() < 4) return *prIdentityCurve();
  return out;
}

PrAdjustState parsePrSidecar(const QString& text) {
  static const QRegularExpression attributePattern(QStringLiteral("zorvik:([A-Za-z0-9_]+)=\"([^\"]*)\""));
  QHash<QString, QString> raw;  // the last occurrence of a key wins
  for (auto it = attributePattern.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    raw.insert(m.captured(1), m.captured(2));
  }
  PrAdjustEdit edit;
  for (const PrFieldInfo& f : prAdjustFields()) {
    const auto found = raw.constFind(QString::fromLatin1(f.name));
    // Leaving the field out of the edit is what keeps its default.
    if (found == raw.constEnd()) continue;
    const QString& value = *found;
    switch (f.kind) {
      // The match is exact and case-sensitive, so "True" or "1" reads as false.
      case PrFieldKind::Bool: edit.setBool(PrBool(f.slot), value == QLatin1String("true")); break;
      case PrFieldKind::List: edit.setList(PrList(f.slot), parsePrSidecarList(value)); break;
      case PrFieldKind::Int: edit.setInt(PrInt(f.slot), parseIntegerText(value).value_or(0)); break;
      // An unreadable value is not treated like a missing one: skinPresetDegree="x" gives 0.0,
      // whereas without the attribute it stays at its default of 0.6.
      case PrFieldKind::Double: edit.setDouble(PrDouble(f.slot), parseDecimalDouble(value).value_or(0.0)); break;
    }
  }
  // The sync runs last, so body skin values found in the text give way to the face values.
  return PrAdjustState::defaults().copyWith(edit).syncSkinBodyParamsWithFace();
}

}  // namespace zv
