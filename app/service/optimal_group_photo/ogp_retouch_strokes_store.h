#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"

namespace zv::ogp {

// The strokes file of one photo: {"strokes":[{...},...]} without spaces,
// keys in record order, reals in their shortest round-trip form with ".0"
// on whole values, points widened from 32 bits. An eraser stroke with
// protection regions adds "protection_regions": [{"shape":"rect" or
// "ellipse","x","y","width","height"}, ...] after "commit_seq". A stroke holding a value
// that is not finite cannot be written: it is left out with a log line.
QByteArray ogpEncodeCloneStampStrokes(const QList<OgpCloneStampStroke>& strokes);

// Reads file content. nullopt when the content cannot be understood (not
// JSON, not an object holding a "strokes" array, or a value of the wrong
// type). Strokes that are not objects, lack a points array or hold fewer
// than two numbers are skipped; missing or null fields take the record's
// defaults; strokes without commit_seq are numbered 1, 2, ... in order.
std::optional<QList<OgpCloneStampStroke>> ogpDecodeCloneStampStrokes(const QByteArray& text);

// Off the calling thread; never fails. A missing file gives no strokes. A
// file that cannot be read or understood gives no strokes too, and is first
// copied to `<path>.bad` so the next save does not lose it for good.
QFuture<QList<OgpCloneStampStroke>> ogpLoadCloneStampStrokes(const QString& path);

// Off the calling thread. Creates the folder; writes the file for a list
// with strokes, deletes it for an empty one. FileSystemError on failure.
QFuture<void> ogpSaveCloneStampStrokes(const QString& path, const QList<OgpCloneStampStroke>& strokes);

// The blocking bodies of the two calls above.
QList<OgpCloneStampStroke> ogpReadCloneStampStrokesFile(const QString& path);
void ogpWriteCloneStampStrokesFile(const QString& path, const QList<OgpCloneStampStroke>& strokes);

}  // namespace zv::ogp
