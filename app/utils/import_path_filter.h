#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// Extension sets of the drop imports: lower case, with the dot.
const QStringList& kJpegPngExtensions();
const QStringList& kCameraRawExtensions();
// JPEG/PNG followed by the camera RAW extensions (43 members).
const QStringList& kDropExtPortraitRetouch();
const QStringList& kDropExtSmartPick();
const QStringList& kDropExtOgp();

// The path's extension in lower case with its dot; empty without one.
QString lowerExtension(const QString& path);
bool isCameraRawPath(const QString& path);

// True for an empty path and for a path any segment of which is hidden
// (starts with a dot, "." and ".." aside) or a system entry such as
// Thumbs.db, desktop.ini, __MACOSX, $RECYCLE.BIN or System Volume
// Information (compared in lower case).
bool shouldSkipPathForUserFolderImport(const QString& path);
// Which segments of a found path the hidden and system entry rule reads:
// all of them, or only those below the walked folder (a project's folder
// that itself lies below a hidden one keeps its photos).
enum class SkipRule { WholePath, BelowRoot };

// The same rule for a file found below `root`, on the segments below it
// only: a folder the user chose may itself lie below a hidden one. A path
// outside `root` is judged whole.
bool shouldSkipPathBelowRoot(const QString& root, const QString& path);

// The path cleaned of doubled separators, "." and ".." segments.
QString normalizeImportPath(const QString& path);

}  // namespace zv
