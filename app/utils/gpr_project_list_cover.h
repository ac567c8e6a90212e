// The cover of a roster project's card: a small 16:9 centre crop of its group
// photo, kept in the project folder under a name that follows the photo
// file's version, so it is made once per version and older ones go.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

// Makes the cover's JPEG bytes from the photo (the engine's centre crop).
using GprCoverThumbnailMaker = std::function<QFuture<QByteArray>(const QString& source)>;

// The path of the current cover, made when missing; none when the photo is
// gone or the cover cannot be made.
QFuture<std::optional<QString>> resolveGprProjectListCover(const QString& source, const QString& projectFolder,
                                                           const GprCoverThumbnailMaker& makeThumbnail);

// "<mtime ms>_<size>" of the file; none when it cannot be read.
std::optional<QString> gprCoverSourceSignature(const QString& path);

// Deletes the folder's other "list_cover_*.jpg" files.
void pruneStaleGprListCovers(const QString& projectFolder, const QString& keptName);

}  // namespace zv
