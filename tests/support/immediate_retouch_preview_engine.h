// A stand-in for the retouch preview engine that answers at once: an
// 800 x 600 photo, tinted warmer as skin whitening rises.
#pragma once

#include <algorithm>

#include "fake_retouch_preview_engine.h"

namespace zv::testing_support {

class ImmediatePreviewEngine : public RetouchPreviewEngine {
 public:
  int renders = 0;
  QFuture<PrPreviewBlock> initPreviewSession(qint64, const QString&) override {
    return QtFuture::makeReadyFuture(makeBlock(800, 600, 0x70, 0x60, 0x58));
  }
  QFuture<PrPreviewBlock> updatePreview(qint64, const bridge::PortraitRetouchParams& p) override {
    ++renders;
    const int lift = int(p.skinWhiteningDegree * 600);
    return QtFuture::makeReadyFuture(
        makeBlock(800, 600, uchar(std::min(255, 0x70 + lift)), uchar(std::min(255, 0x60 + lift)), 0x58));
  }
  QFuture<QString> savePreviewThumbnail(const QString&, qint64) override { return QtFuture::makeReadyFuture(QString()); }
  QFuture<void> releasePreviewSession(qint64) override { return QtFuture::makeReadyFuture(); }
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString&) override {
    return QtFuture::makeReadyFuture(bridge::ImageDimensions{800, 600});
  }
};

}  // namespace zv::testing_support
