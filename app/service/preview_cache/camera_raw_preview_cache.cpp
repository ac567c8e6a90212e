#include "service/preview_cache/camera_raw_preview_cache.h"

#include "service/native/image_operations.h"
#include "service/portrait_retouch/pr_preview_support.h"
#include "service/portrait_retouch/pr_work_pool.h"
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <limits>
#include <memory>

namespace zv {

namespace {

CameraRawPreviewDecoder& decoderOverride() {
  static CameraRawPreviewDecoder decoder;
  return decoder;
}

QFuture<QByteArray> decode(const QString& rawPath, quint32 longestSide, quint8 quality) {
  // A call that fails before it starts (no engine) fails its future: it may
  // run inside a continuation, where a throw would escape into the event loop.
  try {
    if (decoderOverride()) return decoderOverride()(rawPath, longestSide, quality);
    return decodeCameraRawPreviewJpeg(rawPath, longestSide, quality);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
  }
}

// Key `id_<imageId>` to the decoding in progress; touched on the event loop only.
QHash<QString, QFuture<QByteArray>>& inFlight() {
  static QHash<QString, QFuture<QByteArray>> table;
  return table;
}

QObject* loopContext() { return QCoreApplication::instance(); }

QString cacheFilePath(qint64 imageId, const QString& cacheFolder) {
  return QDir(cacheFolder).filePath(prRawPreviewJpegFileName(imageId));
}

void writeQuietly(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);  // commit() flushes to disk
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
}

// What the disk says before a decoding: whether the RAW file is there, and
// the cached preview when there is one.
struct RawPreviewOnDisk {
  bool rawExists = false;
  std::optional<QByteArray> cached;
};

// The checks, the read and the write of the cache touch the disk: they run
// on a worker, the engine's decoding is started from the event loop. The
// bytes are delivered as soon as they are known; `settled` runs once the
// cache file is written (or no write is due), so the caller can keep serving
// them from memory until a later call finds the file.
QFuture<QByteArray> loadOrDecode(const QString& rawPath, qint64 imageId, const QString& cacheFolder,
                                 std::function<void()> settled) {
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  auto fail = [promise, settled](std::exception_ptr error) {
    promise->setException(error);
    promise->finish();
    settled();
  };
  auto deliver = [promise](const QByteArray& bytes) {
    promise->addResult(bytes);
    promise->finish();
  };
  // Ahead of the decodes queued on the same threads: the photo on screen
  // waits for this.
  const QFuture<RawPreviewOnDisk> probe = QtConcurrent::task([rawPath, imageId, cacheFolder] {
                                            RawPreviewOnDisk disk;
                                            disk.rawExists = QFileInfo::exists(rawPath);
                                            if (!disk.rawExists) return disk;
                                            QDir().mkpath(cacheFolder);
                                            disk.cached = readPrRawPreviewJpegFromDiskSync(imageId, cacheFolder);
                                            return disk;
                                          })
                                              .onThreadPool(*prWorkPool())
                                              .withPriority(1)
                                              .spawn();
  const QString target = cacheFilePath(imageId, cacheFolder);
  whenFinished(
      loopContext(), probe,
      [rawPath, target, fail, deliver, settled](const RawPreviewOnDisk& disk) {
        const auto deliverSettled = [deliver, settled](const QByteArray& bytes) {
          deliver(bytes);
          settled();
        };
        if (disk.cached) {
          deliverSettled(*disk.cached);
          return;
        }
        if (!disk.rawExists) {
          whenFinished(loopContext(), decode(rawPath, kRawPreviewCachedLongestSide, kRawPreviewCachedQuality),
                       deliverSettled, fail);
          return;
        }
        whenFinished(
            loopContext(), decode(rawPath, kRawPreviewCachedLongestSide, kRawPreviewCachedQuality),
            [target, deliver, settled](const QByteArray& bytes) {
              // The photo on screen waits for these bytes, not for the disk.
              deliver(bytes);
              whenFinished(
                  loopContext(),
                  QtConcurrent::task([target, bytes] { writeQuietly(target, bytes); })
                      .onThreadPool(*prWorkPool())
                      .withPriority(1)
                      .spawn(),
                  settled, [settled](std::exception_ptr) { settled(); });
            },
            fail);
      },
      fail);
  return promise->future();
}

// A future of its own for each caller of a shared decoding: a QFuture runs
// only the last continuation attached to it, so callers that each chain a
// `.then` on one shared future would lose all but one of them.
// Settles [promise] with what [source] ends with, bytes or error.
void settleWith(const std::shared_ptr<QPromise<QByteArray>>& promise, const QFuture<QByteArray>& source) {
  whenFinished(
      loopContext(), source,
      [promise](QByteArray bytes) {
        promise->addResult(bytes);
        promise->finish();
      },
      [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
      });
}

QFuture<QByteArray> followed(const QFuture<QByteArray>& shared) {
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  settleWith(promise, shared);
  return promise->future();
}

}  // namespace

QFuture<QByteArray> decodeCameraRawPreviewJpegCached(const QString& rawPath, quint32 longestSide,
                                                     std::optional<qint64> imageId,
                                                     std::optional<QString> cacheFolder, quint8 quality) {
  if (!imageId || !cacheFolder || cacheFolder->isEmpty()) return decode(rawPath, longestSide, quality);
  const QString key = QStringLiteral("id_") + QString::number(*imageId);
  if (auto it = inFlight().constFind(key); it != inFlight().constEnd()) return followed(*it);

  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  QFuture<QByteArray> shared = promise->future();
  inFlight().insert(key, shared);
  // Later callers share the bytes until the cache file holds them.
  // (No other decoding of the key starts while this one is listed.)
  const auto settled = [key] { inFlight().remove(key); };
  QFuture<QByteArray> work;
  try {
    work = loadOrDecode(rawPath, *imageId, *cacheFolder, settled);
  } catch (...) {
    work = QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    settled();
  }
  settleWith(promise, work);
  return followed(shared);
}

namespace {

// Colour-only preview sessions that only develop a RAW photo for its
// picture: ids no photo and no quick session has.
qint64 nextPixelSessionId() {
  static std::atomic<qint64> next{std::numeric_limits<qint64>::min() / 2};
  return next++;
}

// The stage draws 32-bit pixels fastest, and the cache's JPEG is made from them.
QImage pictureOfBlock(QByteArrayView block) {
  QImage image = prPreviewBlockRgb32(block);
  if (image.isNull()) throw std::runtime_error("RAW preview block does not match its size");
  return image;
}

QImage pictureOfJpeg(const QByteArray& jpeg) {
  QImage image = QImage::fromData(jpeg);
  if (image.isNull()) throw std::runtime_error("RAW preview JPEG does not decode");
  return image;
}

}  // namespace

QFuture<QImage> developCameraRawPreviewImage(const QString& rawPath, quint32 longSide, std::optional<qint64> imageId,
                                             std::optional<QString> cacheFolder) {
  try {
    if (decoderOverride()) {
      return decoderOverride()(rawPath, longSide, kRawPreviewCachedQuality).then(prWorkPool(), pictureOfJpeg);
    }
    QFuture<QImage> picture = developCameraRawPreviewPicture(rawPath, nextPixelSessionId(), longSide, pictureOfBlock);
    if (!imageId || !cacheFolder || cacheFolder->isEmpty()) return picture;
    const QString target = cacheFilePath(*imageId, *cacheFolder);
    const QString folder = *cacheFolder;
    // After the picture is handed on: later visits read it from the disk.
    // Run where the picture settles, as it only hands the work to the pool.
    return picture.then([target, folder](const QImage& image) {
      // The cache is a shortcut: the pool finishes it before the program ends.
      static_cast<void>(QtConcurrent::task([image, target, folder] {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", kRawPreviewCachedQuality)) return;
        QDir().mkpath(folder);
        writeQuietly(target, jpeg);
      })
          .onThreadPool(*prWorkPool())
          .withPriority(-1)
          .spawn());
      return image;
    });
  } catch (...) {
    return QtFuture::makeExceptionalFuture<QImage>(std::current_exception());
  }
}

std::optional<QByteArray> readPrRawPreviewJpegFromDiskSync(qint64 imageId, const QString& cacheFolder) {
  if (cacheFolder.isEmpty()) return std::nullopt;
  QFile file(cacheFilePath(imageId, cacheFolder));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

void setCameraRawPreviewDecoderForTesting(CameraRawPreviewDecoder decoder) {
  decoderOverride() = std::move(decoder);
}

}  // namespace zv
