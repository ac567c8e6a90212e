#pragma once

// A shoot folder of 100 files as a card or a synced folder may hand them
// over: 50 small good photos (JPEG and PNG) and ten of each bad kind, spread
// through the names (IMG_0000 … IMG_0099, the kind by the last digit): a
// text named .jpg, an empty file, a file deleted after it was picked, one
// the user may not read (mode 000) and a JPEG cut short, whose header still
// reads.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv::testing_support {

class BadPhotoFolder {
 public:
  enum class Kind { good, text, empty, deleted, locked, truncated };
  static constexpr int kFiles = 100;

  static Kind kindOf(int i) {
    switch (i % 10) {
      case 1: return Kind::text;
      case 3: return Kind::empty;
      case 5: return Kind::deleted;
      case 7: return Kind::locked;
      case 9: return Kind::truncated;
      default: return Kind::good;
    }
  }
  // The reason an intake gives for a file it leaves out; empty for the
  // ones it takes (the good and the cut ones).
  static QString skipReason(Kind kind) {
    switch (kind) {
      case Kind::text: return QStringLiteral("不是可识别的图片");
      case Kind::empty: return QStringLiteral("文件为空");
      case Kind::deleted: return QStringLiteral("文件不存在");
      case Kind::locked: return QStringLiteral("没有权限");
      default: return {};
    }
  }

  // The picture of file [i] when [picture] is not given: its own pattern.
  static QImage patternPhoto(int i) {
    QImage photo(96 + i % 7 * 8, 64 + i % 5 * 8, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
      for (int x = 0; x < photo.width(); ++x)
        photo.setPixel(x, y, qRgb((x * 5 + i * 37) % 256, (y * 7 + i * 11) % 256, (x * y + i) % 256));
    return photo;
  }

  // Writes the folder into [folder], each photo drawn by [picture] (a tool
  // that needs faces in them); false when a file could not be made.
  bool write(const QString& folder, const std::function<QImage(int)>& picture = patternPhoto) {
    folder_ = folder;
    if (!QDir().mkpath(folder)) return false;
    for (int i = 0; i < kFiles; ++i) {
      const Kind kind = kindOf(i);
      // Every fourth good photo is a PNG, each of its own colour and size.
      const bool png = kind == Kind::good && i % 4 == 0;
      const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(png ? "png" : "jpg"));
      all_ << path;
      QByteArray bytes;
      if (kind == Kind::text) {
        bytes = "拍摄备注：第二组换背景\n";
      } else if (kind != Kind::empty) {
        const QImage photo = picture(i);
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !photo.save(&buffer, png ? "PNG" : "JPEG", 90)) return false;
        if (kind == Kind::truncated) bytes.truncate(bytes.size() / 2);
      }
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
      f.close();
      if (kind == Kind::locked && !QFile::setPermissions(path, QFileDevice::Permissions())) return false;
    }
    for (const QString& p : of(Kind::deleted))
      if (!QFile::remove(p)) return false;
    return true;
  }
  ~BadPhotoFolder() {
    for (const QString& p : of(Kind::locked)) QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  const QString& folder() const { return folder_; }
  // Every path in name order, the deleted ones too: what a picker hands over.
  const QStringList& all() const { return all_; }
  QStringList of(Kind kind) const {
    QStringList out;
    for (int i = 0; i < all_.size(); ++i)
      if (kindOf(i) == kind) out << all_[i];
    return out;
  }
  // What an intake takes, in order: the good and the cut photos, and the
  // locked ones where [permissionsBind] is false (a superuser reads them).
  QStringList taken(bool permissionsBind) const {
    QStringList out;
    for (int i = 0; i < all_.size(); ++i) {
      const Kind k = kindOf(i);
      if (k == Kind::good || k == Kind::truncated || (k == Kind::locked && !permissionsBind)) out << all_[i];
    }
    return out;
  }
  // "IMG_0001.jpg（不是可识别的图片）" for every file an intake leaves out, in order.
  QStringList skipped(bool permissionsBind) const {
    QStringList out;
    for (int i = 0; i < all_.size(); ++i) {
      const Kind k = kindOf(i);
      if (skipReason(k).isEmpty() || (k == Kind::locked && !permissionsBind)) continue;
      out << QStringLiteral("%1（%2）").arg(QFileInfo(all_[i]).fileName(), skipReason(k));
    }
    return out;
  }
  // What an intake that reads each file whole takes, in order: the good
  // photos, and the locked ones where [permissionsBind] is false.
  QStringList whole(bool permissionsBind) const {
    QStringList out;
    for (int i = 0; i < all_.size(); ++i)
      if (readWhole(kindOf(i), permissionsBind)) out << all_[i];
    return out;
  }
  // "IMG_0009.jpg（图片已损坏或格式不受支持）" and the like for every file such an
  // intake leaves out, the cut ones too, in order.
  QStringList refused(bool permissionsBind) const {
    QStringList out;
    for (int i = 0; i < all_.size(); ++i) {
      const Kind k = kindOf(i);
      if (readWhole(k, permissionsBind)) continue;
      const QString why = k == Kind::truncated ? QStringLiteral("图片已损坏或格式不受支持") : skipReason(k);
      out << QStringLiteral("%1（%2）").arg(QFileInfo(all_[i]).fileName(), why);
    }
    return out;
  }

 private:
  static bool readWhole(Kind k, bool permissionsBind) {
    return k == Kind::good || (k == Kind::locked && !permissionsBind);
  }

  QString folder_;
  QStringList all_;
};

}  // namespace zv::testing_support
