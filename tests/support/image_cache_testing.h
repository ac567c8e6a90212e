// For tests only: a shared image cache in a temporary folder standing in for
// the process-wide one while it lives, and small encoded test pictures.
#pragma once

#include "service/network_image_cache/custom_cache_manager.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace zv {

class TestingImageCache {
 public:
  explicit TestingImageCache(CustomCacheConfig config = {}) {
    config.parentDirectory = dir_.path();
    cache_ = std::make_unique<CustomCacheManager>(std::move(config));
    CustomCacheManager::setInstanceForTesting(cache_.get());
  }
  ~TestingImageCache() { CustomCacheManager::setInstanceForTesting(nullptr); }
  TestingImageCache(const TestingImageCache&) = delete;
  TestingImageCache& operator=(const TestingImageCache&) = delete;

  CustomCacheManager& cache() { return *cache_; }
  QString folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<CustomCacheManager> cache_;
};

// A PNG of [size] whose left half is [left] and right half [right].
inline QByteArray testingPng(QSize size, QColor left, QColor right) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(right);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width() / 2; ++x) image.setPixelColor(x, y, left);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

}  // namespace zv
