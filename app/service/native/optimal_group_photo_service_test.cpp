// The group-photo service's fused preview against the real library and the
// generated stand-in models: overlapping previews each get their own
// picture, a failed composition arrives as the engine's text, progress is
// relayed as fractions of 0..1.
#include "optimal_group_photo_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

#include "engine_call.h"
#include "engine_call_waits.h"
#include "engine_lib.h"
#include "global_pool_hold.h"
#include "ogp_fusion_photos.h"
#include "system_operations.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;

class OgpServicePreview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    await(loadModel(QStringLiteral("landmark_106"),
                    testing_support::fusionModelsDir() + QStringLiteral("/landmark_106.onnx"), QString()));
  }
  // One face step that puts the photo's own face back on itself.
  std::vector<OgpFusionComposeStep> selfReplaceSteps(const QString& photo, int w, int h) const {
    const float scale = float(w) / 1000.0f;
    bridge::OgpReplaceOp op;
    op.donorImagePath = photo.toStdString();
    op.targetFace = testing_support::fusionFace(float(w) / 2, float(h) / 2, scale);
    op.donorFace = op.targetFace;
    op.fusionMode = 1;
    op.replaceRange = 2.3f;
    OgpFusionComposeStep step;
    step.replaceOps = {op};
    return {step};
  }
  QString photo(const QString& name, int w, int h) const {
    return testing_support::writeFusionPhoto(dir_.filePath(name), w, h, QColor(160, 120, 90), float(w) / 1000.0f);
  }
  QTemporaryDir dir_;
};

TEST_F(OgpServicePreview, OverlappingPreviewsEachGetTheirOwnPicture) {
  const QString a = photo(QStringLiteral("甲.jpg"), 1200, 900);
  const QString b = photo(QStringLiteral("乙.jpg"), 800, 600);
  OptimalGroupPhotoService service;
  // The first preview's progress holds the event loop, as a busy screen
  // would: the second preview must not run into the slot meanwhile.
  bool held = false;
  const QFuture<QByteArray> first = service.composeFusionTimelinePreviewWithProgress(
      a,
      [&held](double, const QString&) {
        if (std::exchange(held, true)) return;
        QThread::msleep(3000);
      },
      selfReplaceSteps(a, 1200, 900));
  const QFuture<QByteArray> second =
      service.composeFusionTimelinePreviewWithProgress(b, {}, selfReplaceSteps(b, 800, 600));
  EXPECT_EQ(await(first).size(), 8 + 1200 * 900 * 4);
  EXPECT_EQ(await(second).size(), 8 + 800 * 600 * 4);
  EXPECT_TRUE(held);
}

TEST_F(OgpServicePreview, FailedCompositionIsTheEnginesTextAndProgressIsAFraction) {
  const QString a = photo(QStringLiteral("丙.jpg"), 1000, 750);
  OptimalGroupPhotoService service;
  QList<double> fractions;
  const QByteArray packed = await(service.composeFusionTimelinePreviewWithProgress(
      a, [&fractions](double f, const QString&) { fractions.push_back(f); }, selfReplaceSteps(a, 1000, 750)));
  EXPECT_EQ(packed.size(), 8 + 1000 * 750 * 4);
  ASSERT_FALSE(fractions.isEmpty());
  for (double f : fractions) EXPECT_TRUE(f >= 0 && f <= 1) << f;

  EXPECT_EQ(engineError(service.composeFusionTimelinePreviewWithProgress(a, {}, {})),
            QStringLiteral("timeline is empty"));
  EXPECT_NE(engineError(service.composeFusionTimelinePreviewWithProgress(
                dir_.filePath(QStringLiteral("无.jpg")), {}, selfReplaceSteps(a, 1000, 750))),
            QStringLiteral("<no error>"));
  // Nothing of the failures is left for a later preview to take.
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>()),
            QStringLiteral("no preview batch result available"));
}

QByteArray packedOf(quint32 w, quint32 h, qsizetype pixelBytes) {
  QByteArray b(8 + pixelBytes, char(0x80));
  for (int i = 0; i < 4; ++i) {
    b[i] = char(w >> (8 * i));
    b[4 + i] = char(h >> (8 * i));
  }
  return b;
}

QString savePreviewRefusal(QFuture<QString> f) {
  try {
    f.waitForFinished();
  } catch (const EngineStateError& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

TEST_F(OgpServicePreview, PreviewIsSavedAsQuality95JpegAndReloaded) {
  OptimalGroupPhotoService service;
  const QString out = dir_.filePath(QStringLiteral(".ogp_preview/fused_7.jpg"));
  QDir().mkpath(QFileInfo(out).path());
  const struct {
    QByteArray rgba;
    QString error;
  } refused[] = {
      {QByteArray(7, 'x'), QStringLiteral("invalid rgba data")},
      {packedOf(0, 2, 16), QStringLiteral("invalid preview size")},
      {packedOf(2, 0, 16), QStringLiteral("invalid preview size")},
      {packedOf(2, 2, 15), QStringLiteral("RGBA 数据长度不匹配（23 / 24）")},
      {packedOf(2, 2, 17), QStringLiteral("RGBA 数据长度不匹配（25 / 24）")},
  };
  for (const auto& r : refused) EXPECT_EQ(savePreviewRefusal(service.savePreviewRgbaAsJpeg(out, r.rgba)), r.error);
  EXPECT_FALSE(QFile::exists(out)) << "a refused preview reaches no engine";

  EXPECT_EQ(await(service.savePreviewRgbaAsJpeg(out, packedOf(2, 2, 16))), QStringLiteral("Saved"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), out}),
            QStringLiteral("95 2 2"));

  // A composed preview, saved over the first file and read back.
  const QString a = photo(QStringLiteral("丁.jpg"), 1000, 750);
  const QByteArray packed = await(service.composeFusionTimelinePreviewWithProgress(a, {}, selfReplaceSteps(a, 1000, 750)));
  EXPECT_EQ(await(service.savePreviewRgbaAsJpeg(out, packed)), QStringLiteral("Saved"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), out}),
            QStringLiteral("95 1000 750"));
  EXPECT_EQ(await(service.loadFusedPreviewJpegToPacked(out, 1000, 750)).size(), packed.size());
  EXPECT_NE(engineError(service.loadFusedPreviewJpegToPacked(dir_.filePath(QStringLiteral("无.jpg")), 1000, 750)),
            QStringLiteral("<no error>"));

  // The engine's own checks of operation 47.
  EXPECT_EQ(engineError(engineCall<EngineOp::inpaint_save_preview_rgba>(bridge::Bytes(15, 0), 2u, 2u,
                                                                         out.toStdString(), 95u)),
            QStringLiteral("RGBA 数据大小不匹配"));
  const QString noFolder = dir_.filePath(QStringLiteral("无此文件夹/fused_1.jpg"));
  EXPECT_TRUE(engineError(service.savePreviewRgbaAsJpeg(noFolder, packedOf(2, 2, 16)))
                  .startsWith(QStringLiteral("无法保存图像 ") + noFolder));
}

// The pixels are copied into the engine's call on a worker: with every
// worker taken, the caller goes on and nothing reaches the engine; once one
// is free the file is written and the answer, or the engine's failure,
// comes back to the caller's loop.
TEST_F(OgpServicePreview, SaveHandsThePixelsToTheEngineOnAWorker) {
  OptimalGroupPhotoService service;
  const QString out = dir_.filePath(QStringLiteral("fused_3.jpg"));
  const QString noFolder = dir_.filePath(QStringLiteral("无此文件夹/fused_3.jpg"));
  QFuture<QString> saved;
  QFuture<QString> failed;
  {
    testing_support::GlobalPoolHold hold;
    ASSERT_TRUE(hold.holding());
    saved = service.savePreviewRgbaAsJpeg(out, packedOf(64, 48, 64 * 48 * 4));
    failed = service.savePreviewRgbaAsJpeg(noFolder, packedOf(64, 48, 64 * 48 * 4));
    // Ample time for the engine to write 64 × 48 pixels had it been given them.
    EXPECT_FALSE(QTest::qWaitFor([&] { return saved.isFinished() || failed.isFinished(); }, 1500));
    EXPECT_FALSE(QFile::exists(out));
  }
  EXPECT_EQ(await(saved), QStringLiteral("Saved"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), out}),
            QStringLiteral("95 64 48"));
  EXPECT_TRUE(engineError(failed).startsWith(QStringLiteral("无法保存图像 ") + noFolder)) << engineError(failed).toStdString();
}

TEST(OgpRelayedFraction, PercentagesAndOutOfRangeValues) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 0.5}, {1, 1}, {50, 0.5}, {150, 1}, {-3, 0}, {-0.0, 0}, {std::nan(""), 1}};
  for (const auto& c : cases) {
    const double got = ogpRelayedFraction(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_FALSE(std::signbit(got)) << c.in;
  }
}

}  // namespace
}  // namespace zv
