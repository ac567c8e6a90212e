/*
 * Turns a request path into the bytes and Content-Type of a page file. webAssetRelativePath cleans
 * or refuses a path before loadWebAsset joins it to the web root. A root that begins with ":" is
 * served through a mutex-guarded map, any other root from disk on each call. pageForRest sits on
 * top and falls back to index.html, so a page address such as /pick/12 still gets the page.
 */
#include "service/pick_server/pick_web_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace zv {

QByteArray mimeDeliver(const QString& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".js", "application/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  const QString lower = path.toLower();
  for (const auto& [ending, type] : kTypes) {
    // The dot is part of the ending, and the path was lowercased first, so "App.JS" matches ".js"
    // while "appjs" does not.
    if (lower.endsWith(QLatin1String(ending))) return QByteArray(type);
  }
  return QByteArrayLiteral("application/octet-stream");
}

std::optional<QString> webAssetRelativePath(const QString& rest) {
  if (rest.contains(QLatin1Char('\\')) || rest.contains(QChar(0))) return std::nullopt;
  QStringList kept;
  for (const QString& segment : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String("..")) return std::nullopt;
    if (segment != QLatin1String(".")) kept << segment;
  }
  // An empty rest, "/" and "./" all keep nothing, so the root itself is refused like a bad path.
  if (kept.isEmpty()) return std::nullopt;
  return kept.join(QLatin1Char('/'));
}

namespace {

std::optional<QByteArray> readWebFile(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

// The resources' files, read once: they cannot change while the program
// runs, and each read would unpack the compressed file again. Shared, not
// copied, by every answer.
std::optional<QByteArray> readResourceOnce(const QString& path) {
  static QMutex mutex;
  static QHash<QString, QByteArray> files;
  const QMutexLocker lock(&mutex);
  if (const auto it = files.constFind(path); it != files.constEnd()) return *it;
  // Read with the lock held, so two threads asking for the same new file do not both unpack it. A
  // failed read is not stored and is tried again next time.
  std::optional<QByteArray> read = readWebFile(path);
  if (read) files.insert(path, *read);
  return read;
}

}  // namespace

std::optional<QByteArray> loadWebAsset(const QString& webRoot, const QString& relative) {
  const std::optional<QString> rel = webAssetRelativePath(relative);
  if (!rel) return std::nullopt;
  const QString path = webRoot + QLatin1Char('/') + *rel;
  // A folder on disk is read each time, so an edited page shows at once.
  return webRoot.startsWith(QLatin1Char(':')) ? readResourceOnce(path) : readWebFile(path);
}

bool isPublicWebPath(const QString& path) {
  return path.startsWith(QLatin1String("/assets/")) || path == QLatin1String("/favicon.svg") ||
         path == QLatin1String("/favicon.ico");
}

bool isUnderPrefix(const QString& path, const QString& prefix) {
  return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

QString stripPrefix(const QString& path, const QString& prefix) {
  // With "/pick", "/pick/12" gives mid(6), "12"; "/pick" and "/pick/" give an empty string. The
  // prefix is not checked here, so test isUnderPrefix first.
  return path.size() <= prefix.size() + 1 ? QString() : path.mid(prefix.size() + 1);
}

std::optional<PickWebFile> pageForRest(const QString& webRoot, const QString& rest) {
  // "app.js" is tried as a file, "12" goes straight to index.html. A dotted name that is not found
  // gets index.html too.
  if (!rest.isEmpty() && rest.contains(QLatin1Char('.'))) {
    if (std::optional<QByteArray> file = loadWebAsset(webRoot, rest)) return PickWebFile{*file, mimeDeliver(rest)};
  }
  if (std::optional<QByteArray> index = loadWebAsset(webRoot, QStringLiteral("index.html"))) {
    return PickWebFile{*index, QByteArrayLiteral("text/html; charset=utf-8")};
  }
  return std::nullopt;
}

}  // namespace zv
