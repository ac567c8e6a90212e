// The preview's decoded rasters: late answers dropped, rasters released when
// no longer needed, at the preview size.
#include "page/optimal_group_photo/preview/ogp_preview_rasters.h"

#include "future_wait.h"
#include "packed_rgba_bytes.h"

#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zv::ogp {
namespace {

QByteArray rastersPacked(quint32 w, quint32 h, QRgb fill, int extra = 0) {
  return testing_support::packedRgbaBytes(w, h, fill, extra);
}

QByteArray rastersHeaderOnly(quint32 w, quint32 h) { return testing_support::packedRgbaHeader(w, h); }

// Lets every queued load and decode finish and its answer arrive: an
// answered load starts its decode on the event loop, so twice over.
void rastersSettle() {
  // Each round delivers waiting answers and then waits for the pool, so a decode started by one
  // round's callback is done before the next round; the call after the loop delivers what the last
  // wait produced.
  for (int i = 0; i < 3; ++i) {
    testing_support::processPendingEvents(5);
    QThreadPool::globalInstance()->waitForDone();
  }
  testing_support::processPendingEvents(5);
}

TEST(OgpPreviewRasters, PreviewContentSizeHalvesFromSixThousandAndCapsAtThreeThousand) {
  // 4000 x 3000 is capped at 3000, which gives 2250 for the short side; 3000 x 12000 is halved to
  // 1500 x 6000, so the long side counts whichever way the photo stands. At exactly 6000 both
  // rules give 3000.
  const struct {
    QSizeF logical, preview;
  } cases[] = {{{7000, 4000}, {3500, 2000}}, {{4000, 3000}, {3000, 2250}}, {{2000, 1000}, {2000, 1000}},
               {{6000, 4000}, {3000, 2000}}, {{3000, 12000}, {1500, 6000}}};
  for (const auto& c : cases) EXPECT_EQ(ogpPreviewContentSizeOf(c.logical), c.preview) << c.logical.width();
}

TEST(OgpPreviewRasters, MemoryPreviewIsReleasedBySevenBytesAndKeptOverAMalformedHeader) {
  // With an empty loader, file requests end before any read, which leaves the in-memory pixels as
  // the only source of a raster.
  OgpPreviewRasters rasters({});
  OgpPreviewRasterInputs in;
  in.imageId = 1;
  in.photoPath = in.displayPath = in.workBasePath = QStringLiteral("/no/such/photo.jpg");
  in.fusedRgba = rastersPacked(4, 3, 0xFF0000FF);
  rasters.setInputs(in);
  rastersSettle();
  ASSERT_FALSE(rasters.memoryPreview().isNull());
  EXPECT_EQ(rasters.memoryPreview().size(), QSize(4, 3));

  // The new buffer counts as a source change and starts a decode, but its null result returns
  // before memory_ is touched.
  in.fusedRgba = rastersHeaderOnly(0, 100);
  rasters.setInputs(in);
  rastersSettle();
  EXPECT_EQ(rasters.memoryPreview().pixel(0, 0), 0xFF0000FF) << "the older raster stays";

  // Fewer than 8 bytes release the raster inside setInputs itself, so the check needs no settling.
  in.fusedRgba = QByteArray(7, '\0');
  rasters.setInputs(in);
  EXPECT_TRUE(rasters.memoryPreview().isNull());
}

TEST(OgpPreviewRasters, MemoryDecodesInQuickSuccessionShowTheLast) {
  OgpPreviewRasters rasters({});
  OgpPreviewRasterInputs in;
  in.imageId = 1;
  in.photoPath = in.displayPath = in.workBasePath = QStringLiteral("/p.jpg");
  in.fusedRgba = rastersPacked(1500, 1000, 0xFFFF0000);  // the larger one finishes last
  rasters.setInputs(in);
  // The second call raises the request number to 2, so the answer numbered 1 is dropped whether it
  // arrives before or after the small one.
  in.fusedRgba = rastersPacked(2, 2, 0xFF00FF00);
  rasters.setInputs(in);
  rastersSettle();
  EXPECT_EQ(rasters.memoryPreview().size(), QSize(2, 2));
  EXPECT_EQ(rasters.memoryPreview().pixel(0, 0), 0xFF00FF00);
}

// A loader whose answers the test hands out in any order.
struct RastersManualLoader {
  struct Call {
    QString path;
    std::shared_ptr<QPromise<QByteArray>> promise;
  };
  // Shared with the loader's lambda, so the test sees calls made through the copy that the rasters
  // object holds.
  std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
  OgpPackedFileLoader loader() {
    auto c = calls;
    return [c](const QString& path, quint32, quint32) {
      auto promise = std::make_shared<QPromise<QByteArray>>();
      // The promise is started but left unfinished, so the request stays pending until the test
      // calls answer or fail.
      promise->start();
      c->append({path, promise});
      return promise->future();
    };
  }
  // The index is the order in which the loader was called, counted from 0.
  void answer(int i, const QByteArray& bytes) {
    (*calls)[i].promise->addResult(bytes);
    (*calls)[i].promise->finish();
  }
  // The error travels inside the future, unlike a loader that throws during the call itself.
  void fail(int i) {
    (*calls)[i].promise->setException(std::make_exception_ptr(std::runtime_error("engine error")));
    (*calls)[i].promise->finish();
  }
};

// A project folder with a fused preview on disk, and the clone-stamp inputs
// that show it.
struct RastersFusedFolder {
  // Declared before fused, whose initialiser asks it for the path.
  QTemporaryDir dir;
  QString fused = dir.filePath(QStringLiteral("fused_1.jpg"));

  // One byte is enough: hasFusionPreview only asks whether the file exists, and the pixels come
  // from the manual loader.
  bool write() {
    QFile f(fused);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  }
  // No fusedRgba is set, so the memory preview stays null and the clone stamp has to read the
  // intermediate raster from displayPath.
  OgpPreviewRasterInputs cloneInputs() const {
    OgpPreviewRasterInputs in;
    in.imageId = 1;
    in.photoPath = in.workBasePath = dir.filePath(QStringLiteral("photo.jpg"));
    in.displayPath = fused;
    in.tool = OgpRetouchTool::cloneStamp;
    return in;
  }
};

TEST(OgpPreviewRasters, FileDecodesFinishingInReverseOrderShowTheSecond) {
  RastersFusedFolder folder;
  ASSERT_TRUE(folder.write());
  const QString& fused = folder.fused;
  RastersManualLoader loads;
  OgpPreviewRasters rasters(loads.loader());
  OgpPreviewRasterInputs in = folder.cloneInputs();
  rasters.setInputs(in);
  ASSERT_EQ(loads.calls->size(), 1);  // no eraser, no restoring strokes: the intermediate only
  EXPECT_EQ(loads.calls->at(0).path, fused);
  in.epoch = 1;  // the fused preview was rewritten under the same name
  rasters.setInputs(in);
  ASSERT_EQ(loads.calls->size(), 2);
  // Call 1 belongs to the current request and is shown; call 0, answered afterwards, carries the
  // older number and must change nothing.
  loads.answer(1, rastersPacked(2, 2, 0xFF00FF00));
  rastersSettle();
  loads.answer(0, rastersPacked(2, 2, 0xFFFF0000));
  rastersSettle();
  EXPECT_EQ(rasters.intermediate().pixel(0, 0), 0xFF00FF00);
  EXPECT_EQ(rasters.intermediateKey(), fused + QStringLiteral("|1|800|600"));

  // An engine error keeps the raster shown.
  in.epoch = 2;
  // The new epoch makes a new key, so a third load starts and can be failed as call 2.
  rasters.setInputs(in);
  loads.fail(2);
  rastersSettle();
  EXPECT_EQ(rasters.intermediate().pixel(0, 0), 0xFF00FF00);
}

TEST(OgpPreviewRasters, ALoaderThatRefusesAtOnceKeepsTheRasterShown) {
  RastersFusedFolder folder;
  ASSERT_TRUE(folder.write());
  RastersManualLoader loads;
  bool refuse = false;
  // Taken out once, so the wrapper below can pass calls on while refuse is false.
  const OgpPackedFileLoader answering = loads.loader();
  OgpPreviewRasters rasters([&](const QString& path, quint32 w, quint32 h) {
    // As the engine bridge does before it is bound: a throw, not a failed future.
    if (refuse) throw std::runtime_error("the engine bridge has not been initialised");
    return answering(path, w, h);
  });
  OgpPreviewRasterInputs in = folder.cloneInputs();
  rasters.setInputs(in);
  ASSERT_EQ(loads.calls->size(), 1);
  loads.answer(0, rastersPacked(2, 2, 0xFF00FF00));
  rastersSettle();
  ASSERT_EQ(rasters.intermediate().pixel(0, 0), 0xFF00FF00);
  refuse = true;
  // Without a new epoch the held key would still match and the loader would not be called, so
  // nothing would be refused.
  in.epoch = 1;
  // The throw happens while setInputs runs and has to be caught inside it, before any future
  // exists.
  EXPECT_NO_THROW(rasters.setInputs(in));
  rastersSettle();
  EXPECT_EQ(rasters.intermediate().pixel(0, 0), 0xFF00FF00);
}

TEST(OgpPreviewRasters, LeavingTheBrushKeepsOnlyWhatTheStrokesStillNeed) {
  struct Case {
    const char* what;
    QList<int> strokeKinds;
    // Kind 0 samples the edited picture only, while kind 4 also needs the working base; the flags
    // say which raster must outlive the switch to select.
    bool intermediateStays, workBaseStays;
  } cases[] = {
      {"no strokes", {}, false, false},
      {"clone strokes", {0}, true, false},
      {"a stroke restoring the unedited photo", {0, 4}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RastersManualLoader loads;
    OgpPreviewRasters rasters(loads.loader());
    OgpPreviewRasterInputs in;
    in.imageId = 1;
    in.photoPath = in.workBasePath = in.displayPath = QStringLiteral("/shoot/photo.jpg");
    in.tool = OgpRetouchTool::eraser;  // the eraser samples the working base too
    for (int kind : c.strokeKinds) {
      OgpCloneStampStroke s;
      s.kind = kind;
      in.strokes << s;
    }
    rasters.setInputs(in);
    // Call 0 is the intermediate and call 1 the working base, in the order setInputs schedules
    // them.
    ASSERT_EQ(loads.calls->size(), 2);
    loads.answer(0, rastersPacked(2, 2, 0xFF0000FF));
    loads.answer(1, rastersPacked(2, 2, 0xFF00FFFF));
    rastersSettle();
    ASSERT_FALSE(rasters.intermediate().isNull());
    ASSERT_FALSE(rasters.workBase().isNull());
    in.tool = OgpRetouchTool::select;
    // Releasing happens within this call, so the checks follow without settling.
    rasters.setInputs(in);
    EXPECT_EQ(!rasters.intermediate().isNull(), c.intermediateStays);
    EXPECT_EQ(!rasters.workBase().isNull(), c.workBaseStays);
    EXPECT_EQ(loads.calls->size(), 2) << "an unchanged key is not read again";
  }
}

}  // namespace
}  // namespace zv::ogp
