// A stand-in for the retouch preview engine in tests: holds every session
// open and render until the test answers it; thumbnails, releases and image
// sizes answer at once.
#pragma once

#include <QPromise>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "service/portrait_retouch/retouch_preview_engine.h"

namespace zv::testing_support {

// A preview block of w x h pixels of one colour (opaque).
inline PrPreviewBlock makeBlock(quint32 w, quint32 h, uchar red, uchar green = 0, uchar blue = 0) {
  PrPreviewBlock block(8 + 4 * qsizetype(w) * h, '\0');
  qToLittleEndian(w, block.data());
  qToLittleEndian(h, block.data() + 4);
  for (qsizetype i = 0; i < qsizetype(w) * h; ++i) {
    block[8 + 4 * i] = char(red);
    block[8 + 4 * i + 1] = char(green);
    block[8 + 4 * i + 2] = char(blue);
    block[8 + 4 * i + 3] = char(255);
  }
  return block;
}

// Holds every session open and render until the test answers it.
class FakePreviewEngine : public RetouchPreviewEngine {
 public:
  struct Call {
    QString op;
    qint64 id = 0;
    float whitening = 0;
    std::shared_ptr<QPromise<PrPreviewBlock>> promise;
    bool ahead = false;  // an "init" of a photo opened before it was asked for
  };
  QList<Call> calls;
  QList<qint64> released;
  QList<qint64> thumbnails;
  bridge::ImageDimensions dimensions{40, 30};
  bool dimensionsFail = false;  // as for a RAW the engine cannot size

  QFuture<PrPreviewBlock> initPreviewSession(qint64 id, const QString&) override { return pending("init", id, 0); }
  QFuture<PrPreviewBlock> initPreviewSessionAhead(qint64 id, const QString&) override {
    QFuture<PrPreviewBlock> opening = pending("init", id, 0);
    calls.last().ahead = true;
    return opening;
  }
  QFuture<PrPreviewBlock> initQuickPreviewSession(qint64 id, const QString&) override {
    return pending("quick", id, 0);
  }
  QFuture<PrPreviewBlock> updatePreview(qint64 id, const bridge::PortraitRetouchParams& p) override {
    return pending("update", id, p.skinWhiteningDegree);
  }
  QFuture<QString> savePreviewThumbnail(const QString&, qint64 id) override {
    thumbnails << id;
    return QtFuture::makeReadyFuture(QStringLiteral("thumb"));
  }
  QFuture<void> releasePreviewSession(qint64 id) override {
    released << id;
    return QtFuture::makeReadyFuture();
  }
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString&) override {
    if (dimensionsFail) {
      return QtFuture::makeExceptionalFuture<bridge::ImageDimensions>(
          std::make_exception_ptr(std::runtime_error("no dimensions")));
    }
    return QtFuture::makeReadyFuture(dimensions);
  }

  int count(const QString& op) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
  }
  void answer(int index, const PrPreviewBlock& block) {
    calls[index].promise->addResult(block);
    calls[index].promise->finish();
  }

 private:
  QFuture<PrPreviewBlock> pending(const char* op, qint64 id, float whitening) {
    auto promise = std::make_shared<QPromise<PrPreviewBlock>>();
    promise->start();
    calls.append({QString::fromLatin1(op), id, whitening, promise, false});
    return promise->future();
  }
};

}  // namespace zv::testing_support
