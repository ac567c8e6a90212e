/*
 * Turns clone stamp strokes into compact JSON text by hand and reads them back through Qt's JSON
 * parser. Encoding and decoding work on bytes in memory; the read and write functions add the file
 * handling, and the load and save functions run those two on a pool thread. A text the decoder
 * refuses comes out of it as nullopt, which the file reader turns into an empty list plus a backup
 * copy.
 */
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <charconv>
#include <cmath>
#include <limits>

#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

// Needs a finite value: "inf" has neither a dot nor an e and would go out as inf.0, which is not
// JSON. 40 gains .0, while 100000 comes out as 1e+05 and is left alone.
void appendStrokeReal(QByteArray& out, double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  Q_ASSERT(ec == std::errc());
  const std::string_view text(buf, static_cast<size_t>(end - buf));
  out.append(text.data(), static_cast<qsizetype>(text.size()));
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

bool strokeIsFinite(const OgpCloneStampStroke& s) {
  for (float p : s.points)
    if (!std::isfinite(p)) return false;
  for (const OgpEraserProtectionRegion& r : s.protectionRegions)
    if (!std::isfinite(r.rect.x()) || !std::isfinite(r.rect.y()) || !std::isfinite(r.rect.width()) ||
        !std::isfinite(r.rect.height()))
      return false;
  return std::isfinite(s.brushRadius) && std::isfinite(s.sourceX) && std::isfinite(s.sourceY) &&
         std::isfinite(s.opacity) && std::isfinite(s.hardness);
}

// The region ids are not written; strokeRegionsOf numbers them afresh from 1.
void appendStrokeRegions(QByteArray& out, const QList<OgpEraserProtectionRegion>& regions) {
  out.append(",\"protection_regions\":[");
  for (qsizetype i = 0; i < regions.size(); ++i) {
    const OgpEraserProtectionRegion& r = regions[i];
    if (i > 0) out.append(',');
    out.append(r.shape == OgpEraserProtectionShape::rect ? "{\"shape\":\"rect\",\"x\":" : "{\"shape\":\"ellipse\",\"x\":");
    appendStrokeReal(out, r.rect.x());
    out.append(",\"y\":");
    appendStrokeReal(out, r.rect.y());
    out.append(",\"width\":");
    appendStrokeReal(out, r.rect.width());
    out.append(",\"height\":");
    appendStrokeReal(out, r.rect.height());
    out.append('}');
  }
  out.append(']');
}

// Thrown inside the decoder only; its caller turns it into nullopt.
struct StrokeValueTypeError {};

// Absent and null are treated alike, but any other non-number throws, which refuses the whole text
// and not just this stroke.
double strokeRealOr(const QJsonObject& o, const char* key, double fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isDouble()) throw StrokeValueTypeError{};
  return v.toDouble();
}

// The optional key of eraser strokes. Regions without area are dropped;
// a shape other than "rect" is an ellipse, as the eraser draws it.
QList<OgpEraserProtectionRegion> strokeRegionsOf(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("protection_regions"));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw StrokeValueTypeError{};
  QList<OgpEraserProtectionRegion> out;
  int id = 1;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isObject()) throw StrokeValueTypeError{};
    const QJsonObject r = item.toObject();
    const QJsonValue shape = r.value(QLatin1String("shape"));
    if (!shape.isString()) throw StrokeValueTypeError{};
    const QRectF rect(strokeRealOr(r, "x", 0), strokeRealOr(r, "y", 0), strokeRealOr(r, "width", 0),
                      strokeRealOr(r, "height", 0));
    // Tested after the four reads, so a wrongly typed coordinate throws even here. A dropped
    // region uses up no id.
    if (!(rect.width() > 0) || !(rect.height() > 0)) continue;
    const auto kind = shape.toString() == QLatin1String("rect") ? OgpEraserProtectionShape::rect
                                                                : OgpEraserProtectionShape::ellipse;
    out.append({id++, kind, rect});
  }
  return out;
}

// Truncated toward zero; out-of-range values saturate instead of overflowing.
int strokeIntOf(double v) {
  // NaN fails both comparisons below and would reach the cast, where converting it to int is
  // undefined.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  // Compared as doubles before the cast: 1e10 gives 2147483647, 3.7 gives 3 and -3.7 gives -3.
  if (t >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (t <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

}  // namespace

QByteArray ogpEncodeCloneStampStrokes(const QList<OgpCloneStampStroke>& strokes) {
  QByteArray out("{\"strokes\":[");
  bool first = true;
  for (const OgpCloneStampStroke& s : strokes) {
    if (!strokeIsFinite(s)) {
      qWarning() << "ogp strokes: stroke" << s.commitSeq << "holds a value that is not finite; left out of the file";
      continue;
    }
    // A flag and not the index decides on the comma, since a skipped first stroke would otherwise
    // leave a leading comma.
    if (!first) out.append(',');
    first = false;
    out.append("{\"points\":[");
    for (qsizetype i = 0; i < s.points.size(); ++i) {
      if (i > 0) out.append(',');
      // Widening is exact, so 0.1f is written as 0.10000000149011612 and narrows back to the same
      // float on reading.
      appendStrokeReal(out, static_cast<double>(s.points[i]));
    }
    out.append("],\"brush_radius\":");
    appendStrokeReal(out, s.brushRadius);
    out.append(",\"source_x\":");
    appendStrokeReal(out, s.sourceX);
    out.append(",\"source_y\":");
    appendStrokeReal(out, s.sourceY);
    out.append(",\"opacity\":");
    appendStrokeReal(out, s.opacity);
    out.append(",\"hardness\":");
    appendStrokeReal(out, s.hardness);
    out.append(",\"kind\":").append(QByteArray::number(s.kind));
    out.append(",\"commit_seq\":").append(QByteArray::number(s.commitSeq));
    if (!s.protectionRegions.isEmpty()) appendStrokeRegions(out, s.protectionRegions);
    out.append('}');
  }
  out.append("]}");
  return out;
}

std::optional<QList<OgpCloneStampStroke>> ogpDecodeCloneStampStrokes(const QByteArray& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonValue strokesValue = doc.object().value(QLatin1String("strokes"));
  if (!strokesValue.isArray()) return std::nullopt;
  QList<OgpCloneStampStroke> out;
  // Counts just the strokes without a number, regardless of the explicit ones: 5, none, 9 reads as
  // 5, 1, 9.
  int fallbackSeq = 1;
  try {
    for (const QJsonValue& item : strokesValue.toArray()) {
      if (!item.isObject()) continue;
      const QJsonObject o = item.toObject();
      const QJsonValue pointsValue = o.value(QLatin1String("points"));
      if (!pointsValue.isArray()) continue;
      OgpCloneStampStroke s;
      for (const QJsonValue& p : pointsValue.toArray()) {
        // Types are checked before the length, so a lone "10" as text refuses the file while a
        // lone 10 merely skips the stroke.
        if (!p.isDouble()) throw StrokeValueTypeError{};
        s.points.append(static_cast<float>(p.toDouble()));
      }
      if (s.points.size() < 2) continue;
      const QJsonValue seq = o.value(QLatin1String("commit_seq"));
      if (seq.isUndefined() || seq.isNull()) {
        // Reached after the skips above, so a skipped stroke takes no number.
        s.commitSeq = fallbackSeq++;
      } else if (seq.isDouble()) {
        s.commitSeq = strokeIntOf(seq.toDouble());
      } else {
        throw StrokeValueTypeError{};
      }
      // These fallbacks repeat the record's own defaults and must change with them. No range is
      // enforced: an opacity of -4 is kept.
      s.brushRadius = strokeRealOr(o, "brush_radius", 16);
      s.sourceX = strokeRealOr(o, "source_x", 0);
      s.sourceY = strokeRealOr(o, "source_y", 0);
      s.opacity = strokeRealOr(o, "opacity", 1);
      s.hardness = strokeRealOr(o, "hardness", 0.5);
      s.kind = strokeIntOf(strokeRealOr(o, "kind", 0));
      s.protectionRegions = strokeRegionsOf(o);
      out.append(std::move(s));
    }
  } catch (const StrokeValueTypeError&) {
    return std::nullopt;
  }
  return out;
}

QList<OgpCloneStampStroke> ogpReadCloneStampStrokesFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  // Stays empty both when opening fails and when decoding refuses the text; either way leads to
  // the copy below.
  std::optional<QList<OgpCloneStampStroke>> read;
  if (file.open(QIODevice::ReadOnly)) read = ogpDecodeCloneStampStrokes(file.readAll());
  file.close();
  if (read) return *read;
  const QString bad = path + QStringLiteral(".bad");
  // QFile::copy does not overwrite, so an older copy has to go first; at most one .bad file per
  // path remains, the latest.
  QFile::remove(bad);
  if (QFile::copy(path, bad))
    qWarning() << "ogp strokes: cannot understand" << path << "- kept as" << bad;
  else
    qWarning() << "ogp strokes: cannot understand" << path << "and could not keep a copy as" << bad;
  return {};
}

void ogpWriteCloneStampStrokesFile(const QString& path, const QList<OgpCloneStampStroke>& strokes) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建文件夹：%1").arg(folder));
  // Filtering comes before the empty check, so a list holding nothing but non-finite strokes
  // deletes the file instead of saving an empty array.
  QList<OgpCloneStampStroke> kept;
  for (const OgpCloneStampStroke& s : strokes) {
    if (strokeIsFinite(s))
      kept.append(s);
    else
      qWarning() << "ogp strokes: stroke" << s.commitSeq << "of" << path << "holds a value that is not finite; not saved";
  }
  if (kept.isEmpty()) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw FileSystemError(QStringLiteral("无法删除笔刷记录：%1").arg(path));
    return;
  }
  // Written whole into a temporary file and renamed, so a failed write
  // leaves the previous file intact.
  QSaveFile file(path);
  // The order matters: commit, which does the rename, runs only once open and write have
  // succeeded; otherwise the temporary file is discarded.
  if (!file.open(QIODevice::WriteOnly) || file.write(ogpEncodeCloneStampStrokes(kept)) < 0 || !file.commit())
    throw FileSystemError(QStringLiteral("无法保存笔刷记录：%1").arg(path));
}

QFuture<QList<OgpCloneStampStroke>> ogpLoadCloneStampStrokes(const QString& path) {
  return QtConcurrent::run([path] { return ogpReadCloneStampStrokesFile(path); });
}

QFuture<void> ogpSaveCloneStampStrokes(const QString& path, const QList<OgpCloneStampStroke>& strokes) {
  // Captures copies, so later edits to the caller's list do not reach the file. An exception is
  // held in the future and surfaces when it is waited on. Saves are not queued: wait for one
  // before starting the next on the same path.
  return QtConcurrent::run([path, strokes] { ogpWriteCloneStampStrokesFile(path, strokes); });
}

}  // namespace zv::ogp
