#include "utils/photo_file_check.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zv {

namespace {

constexpr qint64 kTailChunk = 64 * 1024;

// Searches `marker` from the end of the file down to `from`.
bool containsFromEnd(QFile& file, const QByteArray& marker, qint64 from) {
  qint64 end = file.size();
  while (end > from) {
    const qint64 start = std::max(from, end - kTailChunk);
    // Overlap by the marker's length so one split between chunks is found.
    const qint64 length = std::min(file.size(), end + marker.size() - 1) - start;
    if (!file.seek(start)) return false;
    const QByteArray chunk = file.read(length);
    if (chunk.contains(marker)) return true;
    end = start;
  }
  return false;
}

// The offset just after the first start-of-scan segment's header; -1 when
// the markers before it are not those of a JPEG.
qint64 jpegScanStart(QFile& file) {
  if (!file.seek(0) || file.read(2) != QByteArray("\xFF\xD8", 2)) return -1;
  qint64 at = 2;
  while (at + 4 <= file.size()) {
    if (!file.seek(at)) return -1;
    const QByteArray head = file.read(4);
    if (head.size() < 4 || quint8(head[0]) != 0xFF) return -1;
    const quint8 kind = quint8(head[1]);
    if (kind == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const int length = (quint8(head[2]) << 8) | quint8(head[3]);
    if (length < 2) return -1;
    at += 2 + length;
    if (kind == 0xDA) return at;
  }
  return -1;
}

bool jpegIsWhole(QFile& file) {
  const qint64 scan = jpegScanStart(file);
  return scan > 0 && scan < file.size() && containsFromEnd(file, QByteArray("\xFF\xD9", 2), scan);
}

bool pngIsWhole(QFile& file) { return containsFromEnd(file, QByteArrayLiteral("IEND"), 8); }

// Camera RAW formats by their first bytes: TIFF-based ones, the ISO media
// box of CR3, and the makers' own headers.
bool looksLikeCameraRaw(const QByteArray& head) {
  const auto startsWith = [&head](const char* bytes, int n, int at = 0) {
    return head.size() >= at + n && head.mid(at, n) == QByteArray(bytes, n);
  };
  return startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("IIRO", 4) || startsWith("IIRS", 4) ||
         startsWith("MMOR", 4) || startsWith("IIU\0", 4) || startsWith("ftyp", 4, 4) ||
         startsWith("FUJIFILM", 8) || startsWith("FOVb", 4) || startsWith("\0MRM", 4) ||
         startsWith("II\x1a\0\0\0HEAPCCDR", 14) || startsWith("RED1", 4, 4) || startsWith("RED2", 4, 4) ||
         startsWith("ARRI", 4) || startsWith("\x49\x49\x2A\x00", 4);
}

// Text only (no control bytes but line breaks and tabs): no photo of any
// kind starts like this.
bool looksLikeText(const QByteArray& head) {
  return std::all_of(head.begin(), head.end(), [](char c) {
    const auto u = quint8(c);
    return u >= 0x20 || u == '\n' || u == '\r' || u == '\t';
  });
}

}  // namespace

std::optional<QString> photoFileDamage(const QString& path) {
  // Opened by the system first, so that its error number tells why.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: return QStringLiteral("文件不存在");
      case EACCES:
      case EPERM: return QStringLiteral("没有权限");
      default: return QStringLiteral("无法读取文件");
    }
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return QStringLiteral("无法读取文件");
  }
  if (QFileInfo(path).isDir()) return QStringLiteral("这是文件夹，不是文件");
  if (file.size() == 0) return QStringLiteral("文件为空");
  const QByteArray head = file.read(512);
  file.seek(0);
  const QByteArray format = QImageReader::imageFormat(&file);
  file.seek(0);
  QImageReader reader(&file, format);
  const QString damaged = QStringLiteral("图片已损坏或格式不受支持");
  if (format == "jpeg") return reader.size().isValid() && jpegIsWhole(file) ? std::nullopt : std::optional(damaged);
  if (format == "png") return reader.size().isValid() && pngIsWhole(file) ? std::nullopt : std::optional(damaged);
  // Named as JPEG or PNG, it must be one.
  const QString suffix = QFileInfo(path).suffix().toLower();
  const QString notPhoto = QStringLiteral("不是可识别的图片");
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png")) return notPhoto;
  // Formats the readers here do not know: a camera RAW file, or an unknown
  // binary one the engine may still read; never a text.
  if (looksLikeCameraRaw(head) || !looksLikeText(head)) return std::nullopt;
  return notPhoto;
}

bool isReadablePhotoFile(const QString& path) { return !photoFileDamage(path); }

QFuture<QList<UnreadablePhoto>> findUnreadablePhotos(const QStringList& paths) {
  return QtConcurrent::run([paths] {
    QList<UnreadablePhoto> out;
    for (const QString& p : paths)
      if (std::optional<QString> why = photoFileDamage(p)) out << UnreadablePhoto{p, *why};
    return out;
  });
}

QStringList unreadablePhotoPaths(const QList<UnreadablePhoto>& photos) {
  QStringList out;
  for (const UnreadablePhoto& p : photos) out << p.path;
  return out;
}

QStringList unreadablePhotoLines(const QList<UnreadablePhoto>& photos) {
  QStringList out;
  for (const UnreadablePhoto& p : photos) out << QStringLiteral("%1（%2）").arg(QFileInfo(p.path).fileName(), p.reason);
  return out;
}

QFuture<QStringList> findUnreadablePhotoFiles(const QStringList& paths) {
  return QtConcurrent::run([paths] {
    QStringList out;
    for (const QString& p : paths) {
      if (!isReadablePhotoFile(p)) out << p;
    }
    return out;
  });
}

QString unreadableFilesLine() { return QStringLiteral("文件损坏或不是照片，已跳过"); }

QStringList photoFileNames(const QStringList& paths) {
  QStringList names;
  names.reserve(paths.size());
  for (const QString& p : paths) names << QFileInfo(p).fileName();
  return names;
}

}  // namespace zv
