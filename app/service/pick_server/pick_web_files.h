// The browser page's files, from the application's resources, for the pick
// and delivery paths and the public /assets/ paths.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

inline constexpr const char* kPickWebRoot = ":/web";
inline constexpr const char* kPickWebMissingText = "远程网页未构建，请在 client 目录执行 npm run build";

// Content-Type of a page file by the path's ending.
QByteArray mimeDeliver(const QString& path);

// The path below the web root a request names, or none when it would leave
// it: ".." segments and back slashes are refused instead of resolved.
std::optional<QString> webAssetRelativePath(const QString& rest);

// The file's bytes, or none when it is missing or names a folder.
std::optional<QByteArray> loadWebAsset(const QString& webRoot, const QString& relative);

bool isPublicWebPath(const QString& path);
bool isUnderPrefix(const QString& path, const QString& prefix);  // "/pick", "/pick/" and "/pick/..."
// What follows "<prefix>/", empty for the prefix itself.
QString stripPrefix(const QString& path, const QString& prefix);

// The page for a rest of the path: a page file when the rest has a dot and
// names one, else index.html; none when index.html is missing.
struct PickWebFile {
  QByteArray body;
  QByteArray mime;
};
std::optional<PickWebFile> pageForRest(const QString& webRoot, const QString& rest);

}  // namespace zv
