/*
 * Checks which reads the widget starts and which outcomes it accepts, with a fake loader in place
 * of the engine. The loader keeps an unsettled promise per path, so a test can finish reads late
 * or out of order. PendingReads must be declared before the widget, whose constructor already
 * loads.
 */
#include "page/portrait_retouch/view/preview/pr_embedded_raw_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QPromise>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "jpeg_bytes.h"

namespace zv {
namespace {

QByteArray jpegBytes() { return testing_support::flatJpegBytes(QSize(32, 24)); }

// Hands out one pending read per RAW path; the test settles them in any order.
class PendingReads {
 public:
  PendingReads() {
    // The lambda holds this, so the destructor has to put an empty function back before the object
    // goes. Asking twice for one path replaces its promise.
    PrEmbeddedRawJpegFadeIn::setLoaderForTesting([this](const QString& path) {
      auto promise = std::make_shared<QPromise<QByteArray>>();
      promise->start();
      promises_[path] = promise;
      ++calls;
      return promise->future();
    });
  }
  ~PendingReads() { PrEmbeddedRawJpegFadeIn::setLoaderForTesting({}); }

  void succeed(const QString& path) {
    // A path the widget never asked for makes at throw, which fails the test.
    promises_.at(path)->addResult(jpegBytes());
    promises_.at(path)->finish();
  }
  void fail(const QString& path) {
    promises_.at(path)->setException(std::make_exception_ptr(std::runtime_error("坏文件")));
    promises_.at(path)->finish();
  }

  int calls = 0;

 private:
  std::map<QString, std::shared_ptr<QPromise<QByteArray>>> promises_;
};

TEST(PrEmbeddedRawJpeg, NonRawFailsAtOnceWithoutReading) {
  PendingReads reads;
  PrEmbeddedRawJpegFadeIn widget(QStringLiteral("/photos/a.jpg"), 300, Qt::KeepAspectRatio);
  EXPECT_TRUE(widget.failed());
  EXPECT_FALSE(widget.loaded());
  EXPECT_EQ(reads.calls, 0);
}

TEST(PrEmbeddedRawJpeg, OnlyTheLatestSourceIsShownAndAFailedReadShowsThePlaceholder) {
  PendingReads reads;
  PrEmbeddedRawJpegFadeIn widget(QStringLiteral("/photos/a.CR2"), 300, Qt::KeepAspectRatio);
  widget.resize(200, 150);
  widget.setSource(QStringLiteral("/photos/b.NEF"), 300);
  widget.setSource(QStringLiteral("/photos/b.NEF"), 300);  // unchanged: no new read
  // One read for a.CR2 from the constructor and one for b.NEF.
  EXPECT_EQ(reads.calls, 2);
  reads.succeed(QStringLiteral("/photos/a.CR2"));
  // Gives the outdated result its chance to be delivered; without this the next check could pass
  // simply because nothing had run yet.
  QCoreApplication::processEvents();
  EXPECT_FALSE(widget.loaded()) << "a read for an earlier path was shown";
  reads.succeed(QStringLiteral("/photos/b.NEF"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return widget.loaded(); }, 2000));
  EXPECT_FALSE(widget.failed());

  widget.setSource(QStringLiteral("/photos/c.ARW"), 300);
  // Checked before the read settles: setSource itself must clear the earlier photo's bytes.
  EXPECT_FALSE(widget.loaded());
  reads.fail(QStringLiteral("/photos/c.ARW"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return widget.failed(); }, 2000));
  EXPECT_FALSE(widget.loaded());
}

}  // namespace
}  // namespace zv
