// The original photo behind the retouch preview, decoded with its long side
// at 2000 pixels. Camera RAW photos show their cached RAW preview JPEG at
// once when it is on disk, else the engine's RAW preview when it arrives.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace zv {

class PrOriginalImage : public QObject {
  Q_OBJECT
 public:
  explicit PrOriginalImage(QObject* parent = nullptr);

  // Loads again only when the path, id or cache folder changed.
  void setSource(const QString& path, std::optional<qint64> imageId, const QString& cacheDir);

  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  bool loading() const { return image_.isNull() && !failed_ && !path_.isEmpty(); }

 signals:
  void changed();

 private:
  void show(const QImage& image);

  QString path_;
  std::optional<qint64> imageId_;
  QString cacheDir_;
  QImage image_;
  bool failed_ = false;
  quint64 request_ = 0;
};

// The picture decoded with its long side at `maxSide` (never enlarged).
QImage decodePrImageAtLongSide(const QByteArray& bytes, int maxSide);

}  // namespace zv
