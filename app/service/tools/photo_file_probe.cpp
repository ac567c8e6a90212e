#include "service/tools/photo_file_probe.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "service/errors/io_failure_text.h"

namespace zv {

namespace {

// Enough for a JPEG's frame header behind its EXIF and a PNG's IHDR; a
// header beyond it is read on from the file.
constexpr qint64 kHeadBytes = 64 * 1024;

bool isJpegSignature(const QByteArray& head) {
  return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

bool isPngSignature(const QByteArray& head) {
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  return head.startsWith(png);
}

QString ioReason(int code) { return chineseIoCause(code, {}).value_or(QStringLiteral("无法读取文件")); }

}  // namespace

std::optional<QString> photoFileUnreadableReason(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ioReason(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return ioReason(code);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return QStringLiteral("这是文件夹，不是文件");
  }
  if (st.st_size == 0) {
    ::close(fd);
    return QStringLiteral("文件为空");
  }
  QByteArray head(int(std::min<qint64>(qint64(st.st_size), kHeadBytes)), Qt::Uninitialized);
  qint64 got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return ioReason(code);
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  head.truncate(int(got));
  const bool jpeg = isJpegSignature(head), png = isPngSignature(head);
  if (!jpeg && !png) return QStringLiteral("不是可识别的图片");
  // The size as the decoder reads it; a JPEG whose frame header lies past
  // the first bytes is read from the file itself.
  QBuffer buffer(&head);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, jpeg ? "jpeg" : "png");
  QSize size = reader.size();
  if (!size.isValid() && jpeg && qint64(got) < qint64(st.st_size)) {
    QImageReader whole(path, "jpeg");
    size = whole.size();
  }
  if (!size.isValid() || size.isEmpty()) return QStringLiteral("图片已损坏或格式不受支持");
  return std::nullopt;
}

}  // namespace zv
