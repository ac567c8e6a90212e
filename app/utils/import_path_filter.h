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

// The rule as the imports read it: only below what the user chose. A folder
// the user chose may itself lie below a hidden one (a shoot kept under
// ~/.backup/2026) and keeps its photos.
// A file found below `root`, judged on the segments below it; a path
// outside `root` is judged whole.
bool shouldSkipPathBelowRoot(const QString& root, const QString& path);
// Its own name only: for a file an import may have from a walk, which has
// judged the folders on its way.
bool shouldSkipFileByName(const QString& path);

// The path cleaned of doubled separators, "." and ".." segments.
QString normalizeImportPath(const QString& path);

}  // namespace zv
