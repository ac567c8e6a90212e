// The fused previews and exports of a group photo through the application's
// engine client against the real library and the generated stand-in
// models: the timeline preview taken as packed pixels, the finished JPEG
// with the photo's EXIF, export to file with its outcome text, the cache
// clear and the reload of a saved fused preview.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "engine_call.h"
#include "engine_call_waits.h"
#include "engine_lib.h"
#include "system_operations.h"
#include "ogp_fusion_photos.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;
using zv::bridge::ClusterProgress;
using zv::bridge::FaceDetection;
using zv::bridge::OgpFusionComposeStep;
using zv::bridge::OgpReplaceOp;
using testing_support::fusionFace;
using testing_support::fusionModelsDir;
using testing_support::writeFusionPhoto;

QString fusionToolOutput(const QString& program, const QStringList& args) { return testing_support::toolOutput(program, args); }

// These tests share one engine for the whole process, and its result slots outlive a single test.
// A run that leaves a result must be followed by a take or a clear, or a later test that expects
// an empty slot finds the leftover.
class OgpFusionOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library is bound once per process. Another suite in the same binary may already have
    // done it, so the check comes first.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    await(loadModel(QStringLiteral("landmark_106"), fusionModelsDir() + QStringLiteral("/landmark_106.onnx"),
                    QString()));
  }
  // The donor is written anew for each test because dir_ belongs to the fixture object. Its face
  // sits at the centre, (1500, 1000), at scale 3.0, and replaceOp repeats these numbers.
  void SetUp() override {
    donor_ =
        writeFusionPhoto(dir_.filePath(QStringLiteral("供体.jpg")), 3000, 2000, QColor(60, 90, 160), 3.0f, true);
  }
  // Builds one face replacement. cx, cy and scale place the target face in pixels of the full-size
  // base photo, not of the preview. The donor face must match the photo drawn in SetUp: if one is
  // moved without the other, the operation points at the wrong part of the donor.
  OgpReplaceOp replaceOp(float cx, float cy, float scale) const {
    OgpReplaceOp op;
    op.donorImagePath = donor_.toStdString();
    op.targetFace = fusionFace(cx, cy, scale);
    op.donorFace = fusionFace(1500, 1000, 3.0f);
    op.fusionMode = 1;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    return op;
  }
  // One step with a single replacement. The step's kind keeps its default, which is how it differs
  // from the patch step of the cache test, where kind is 1.
  static OgpFusionComposeStep replaceStep(const OgpReplaceOp& op) {
    OgpFusionComposeStep s;
    s.replaceOps = {op};
    return s;
  }
  // Collects a stream that is expected to succeed. qWaitFor keeps the event loop turning while it
  // waits, so work delivered through this thread still runs. results() rethrows an error stored in
  // the future, so runs that should fail go through engineError instead.
  template <typename T>
  static QList<T> streamOf(QFuture<T> stream) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.isFinished(); }, 120000));
    return stream.results();
  }
  QTemporaryDir dir_;
  QString donor_;
};

// Follows one preview from its progress records to the packed bytes in the slot, then checks that
// the slot is empty after the take and that a failed run fills it with text.
TEST_F(OgpFusionOperations, TimelinePreviewIsTakenOnceAsPackedPixelsOfThePreviewSize) {
  const QString photo = writeFusionPhoto(dir_.filePath(QStringLiteral("合照.jpg")), 6400, 4000,
                                         QColor(200, 120, 80), 4.0f);
  // The target is the centre of the 6400 x 4000 photo. The preview is half that size, so the face
  // is looked for around (1600, 1000) below.
  const std::vector<OgpFusionComposeStep> steps = {replaceStep(replaceOp(3200, 2000, 4.0f))};
  const QList<ClusterProgress> items = streamOf(
      engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(photo.toStdString(),
                                                                                             steps));
  bool faceItem = false;
  for (const ClusterProgress& p : items) {
    EXPECT_TRUE(p.stage == "ogp_preview_batch" || p.stage == "ogp_preview_batch_percent") << p.stage;
    if (p.stage == "ogp_preview_batch") {
      // The total counts the faces to replace, here the single operation, and agrees with the 1/1
      // in the message checked below.
      EXPECT_EQ(p.total, 1u);
    }
    faceItem = faceItem || p.message == "正在处理第1/1个人脸";
  }
  EXPECT_TRUE(faceItem);
  // Taking the result empties the slot. The second take further down relies on this and must fail.
  const bridge::Bytes packed = await(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>());
  // Fatal on purpose: the next lines index the first eight bytes.
  ASSERT_GE(packed.size(), 8u);
  // The header is width then height, four bytes each, lowest byte first: 3200 is 0x0C80 and
  // arrives as 80 0C 00 00. The top byte is widened to unsigned before its shift, since a shift by
  // 24 could otherwise reach the sign bit of an int.
  const uint32_t w = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t(packed[3]) << 24;
  const uint32_t h = packed[4] | packed[5] << 8 | packed[6] << 16 | uint32_t(packed[7]) << 24;
  EXPECT_EQ(w, 3200u);
  EXPECT_EQ(h, 2000u);
  // Header plus four bytes per pixel, 8 + 3200 * 2000 * 4 = 25,600,008. It is fatal because diff
  // below reads the raw buffer with no bounds check of its own.
  ASSERT_EQ(packed.size(), 8u + size_t(w) * h * 4);
  // The face was replaced where it is at preview scale; a corner was not.
  const QImage source = QImage(photo).scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Sums the absolute differences of red, green and blue and ignores alpha. Pixels follow the
  // header row by row: (30, 30) starts at 8 + (30 * 3200 + 30) * 4 = 384,128.
  const auto diff = [&](int x, int y) {
    const uint8_t* p = packed.data() + 8 + (size_t(y) * w + size_t(x)) * 4;
    const QRgb s = source.pixel(x, y);
    return std::abs(p[0] - qRed(s)) + std::abs(p[1] - qGreen(s)) + std::abs(p[2] - qBlue(s));
  };
  // The limit covers all three channels together and leaves room for small differences between
  // Qt's scaling and the engine's.
  EXPECT_LT(diff(30, 30), 12);
  int changed = 0;
  // Walks 200 pixels down from the face centre at x = 1600 and counts those that clearly differ.
  // Asking for more than 30 avoids depending on one exact pixel.
  for (int y = 1000; y < 1200; ++y) changed += diff(1600, y) > 60 ? 1 : 0;
  EXPECT_GT(changed, 30) << "the donor's bands are on the face";
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>()),
            QStringLiteral("no preview batch result available"));

  // A failed preview leaves its marker and the message, never pixels.
  EXPECT_EQ(engineError(
                engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(
                    photo.toStdString(), std::vector<OgpFusionComposeStep>{})),
            QStringLiteral("timeline is empty"));
  // The failed run puts its marker and message into the same slot as the pixels, as plain bytes. A
  // reader must therefore look for the marker before treating the bytes as a header and an image.
  const bridge::Bytes marker = await(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>());
  EXPECT_EQ(std::string(marker.begin(), marker.end()), "__zv_ogp_preview_error__\ntimeline is empty");
}

// Checks the exported JPEG with outside tools, so that its size, colour sampling and metadata are
// not judged by the engine that wrote it.
TEST_F(OgpFusionOperations, FinishedJpegIsFullSize444WithTheSourceExifUpright) {
  const QString photo = writeFusionPhoto(dir_.filePath(QStringLiteral("exif.jpg")), 3000, 2000,
                                         QColor(180, 140, 90), 3.0f);
  // Needs exiftool on the PATH; a program that cannot be started gives a negative code and stops
  // the test here. With -n the orientation is taken as the raw number 3, a turn by 180 degrees.
  ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-Make=ZorvikTestCam"), QStringLiteral("-Artist=摄影师"),
                               QStringLiteral("-Orientation=3"), QStringLiteral("-n"), photo}),
            0);
  // The non-ASCII name also sends a UTF-8 path through the export.
  const QString out = dir_.filePath(QStringLiteral("成片.jpg"));
  // Rotated half a turn, the centred face stays centred.
  const std::vector<OgpFusionComposeStep> steps = {replaceStep(replaceOp(1500, 1000, 3.0f))};
  // A maximum side of 0 leaves the picture unscaled, as the 3000 x 2000 check below shows. The
  // last argument is the JPEG quality.
  const QList<ClusterProgress> items = streamOf(
      engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_to_jpeg_with_progress>(
          photo.toStdString(), steps, out.toStdString(), 0u, 92u));
  // Fatal because last() may not be called on an empty list.
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.last().stage, "ogp_preview_batch_percent");
  EXPECT_EQ(items.last().current, 95u) << "the last post is the write";
  // 1x1 for all three components means the colour planes keep full resolution, which is 4:4:4.
  EXPECT_EQ(fusionToolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[jpeg:sampling-factor] %w %h"), out}),
            QStringLiteral("1x1,1x1,1x1 3000 2000"));
  // The pixels have already been turned, so the tag must now say upright. Had the 3 been copied
  // over, a viewer would turn the picture a second time.
  EXPECT_EQ(fusionToolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Orientation"), out}),
            QStringLiteral("1"));
  // Make and Artist must come through from the source unchanged, although Orientation is
  // rewritten. Artist is non-ASCII, so a wrong text encoding would show as well.
  EXPECT_EQ(fusionToolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), out}),
            QStringLiteral("ZorvikTestCam"));
  EXPECT_EQ(fusionToolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Artist"), out}),
            QStringLiteral("摄影师"));

  // The face changed, a corner did not (beyond JPEG noise).
  const QImage src = QImage(photo).transformed(QTransform().rotate(180));
  // QImage does not apply the EXIF orientation when loading. That is why the source above is
  // turned by hand, while the output is compared as stored.
  const QImage dst(out);
  // Both images must have the same size before diff reads them at equal coordinates.
  ASSERT_EQ(dst.size(), QSize(3000, 2000));
  const auto diff = [&](int x, int y) {
    const QRgb a = src.pixel(x, y), b = dst.pixel(x, y);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  EXPECT_LT(diff(40, 40), 12);
  // Adds up three points, the face centre and one spot 180 pixels to either side and 110 above it.
  // Their sum has to pass the limit, so a single point that happens to keep its colour does not
  // fail the test.
  EXPECT_GT(diff(1500, 1000) + diff(1320, 890) + diff(1680, 890), 30);
}

// Runs the file export three ways: a success, an empty list of operations and a target folder that
// does not exist. After each run the text slot is taken, so the next run starts with it empty.
TEST_F(OgpFusionOperations, ExportToFileLeavesOkOrTheMarker) {
  const QString photo = writeFusionPhoto(dir_.filePath(QStringLiteral("导出.jpg")), 2400, 1600,
                                         QColor(120, 160, 90), 2.4f);
  const QString out = dir_.filePath(QStringLiteral("导出_结果.jpg"));
  // The 2400 x 1600 photo is limited to a longest side of 1000.
  const QList<ClusterProgress> items = streamOf(engineCall<EngineOp::optimal_group_photo_export_to_file>(
      photo.toStdString(), std::vector<OgpReplaceOp>{replaceOp(1200, 800, 2.4f)}, out.toStdString(), 1000u, 90u));
  std::vector<double> fractions;
  // Records of other stages may be mixed in and are skipped. The comparison below pins the values,
  // their number and their order for this stage alone.
  for (const ClusterProgress& p : items)
    if (p.stage == "ogp_export_batch") fractions.push_back(p.fraction);
  EXPECT_EQ(fractions, (std::vector<double>{0.87, 0.91, 0.96, 1.0}));
  EXPECT_EQ(await(engineCall<EngineOp::take_optimal_group_photo_export_batch_result>()), "ok");
  // The short side is 1600 * 1000 / 2400 = 666.67 and is cut to 666, not rounded up to 667.
  EXPECT_EQ(QImage(out).size(), QSize(1000, 666));

  // The failure is reported twice: as the error of the stream and as marker plus text in the slot.
  EXPECT_EQ(engineError(engineCall<EngineOp::optimal_group_photo_export_to_file>(
                photo.toStdString(), std::vector<OgpReplaceOp>{}, out.toStdString(), 0u, 90u)),
            QStringLiteral("ops is empty"));
  EXPECT_EQ(await(engineCall<EngineOp::take_optimal_group_photo_export_batch_result>()),
            "__zv_ogp_export_error__\nops is empty");

  // The parent folder is never created, so the export has no place to write its file.
  const QString noFolder = dir_.filePath(QStringLiteral("无此文件夹/结果.jpg"));
  const QString error = engineError(engineCall<EngineOp::optimal_group_photo_export_to_file>(
      photo.toStdString(), std::vector<OgpReplaceOp>{replaceOp(1200, 800, 2.4f)}, noFolder.toStdString(), 0u, 90u));
  // Only asks that the call failed. The wording is left open and printed by the slot check below
  // if that fails.
  EXPECT_NE(error, QStringLiteral("<no error>"));
  const std::string slot = await(engineCall<EngineOp::take_optimal_group_photo_export_batch_result>());
  // rfind with position 0 looks only at the start of the string, so this is a prefix test.
  EXPECT_EQ(slot.rfind("__zv_ogp_export_error__\n", 0), 0u) << slot;
  EXPECT_FALSE(QFile::exists(noFolder));
}

// Separates three stores: the preview slot, the packed export slot and the decoded preview base.
// The clear empties the first two and keeps the third.
TEST_F(OgpFusionOperations, ClearCachesEmptiesBothByteSlots) {
  const QString photo = writeFusionPhoto(dir_.filePath(QStringLiteral("小.jpg")), 1200, 900,
                                         QColor(90, 120, 200), 1.2f);
  // A patch step whose file is never created. Behind a step that works it does not fail the run;
  // as the only step it leads to "timeline produced no output", checked at the end.
  OgpFusionComposeStep missingPatch;
  missingPatch.kind = 1;
  missingPatch.patchPath = dir_.filePath(QStringLiteral("不存在.png")).toStdString();
  const std::vector<OgpFusionComposeStep> steps = {replaceStep(replaceOp(600, 450, 1.2f)), missingPatch};
  // Whether the base was decoded is read from the progress messages: the loading text appears only
  // when the base was not already held.
  const auto loadsBase = [](const QList<ClusterProgress>& items) {
    for (const ClusterProgress& p : items)
      if (p.message == "正在加载底图…") return true;
    return false;
  };
  // Each call runs the same photo and steps again and leaves a new result in the preview slot.
  const auto preview = [&] {
    return streamOf(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(
        photo.toStdString(), steps));
  };
  EXPECT_TRUE(loadsBase(preview())) << "a new photo is decoded";
  EXPECT_FALSE(loadsBase(preview())) << "the second preview finds the base in its slot";
  // Fills the packed export slot. The previews above have filled the other one, so the clear has
  // something to remove from both.
  streamOf(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_with_progress>(
      photo.toStdString(), steps));
  await(engineCall<EngineOp::clear_optimal_group_photo_layer_cache>());
  // Without the clear, this take would return the second preview's pixels.
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>()),
            QStringLiteral("no preview batch result available"));
  EXPECT_EQ(engineError(engineCall<EngineOp::take_optimal_group_photo_export_batch_packed_result>()),
            QStringLiteral("no export batch packed result available"));
  await(engineCall<EngineOp::clear_optimal_group_photo_layer_cache>());  // again, on empty stores
  // This run also refills the preview slot, which the next take depends on.
  EXPECT_FALSE(loadsBase(preview())) << "the clear keeps the preview base";
  // The photo is small enough to be previewed at its own size: 8 + 1200 * 900 * 4 = 4,320,008
  // bytes.
  EXPECT_EQ(await(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>()).size(),
            8u + 1200u * 900u * 4u);

  // The full-size packed export after a fresh run is the photo's size.
  streamOf(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_with_progress>(
      photo.toStdString(), steps));
  const bridge::Bytes packed = await(engineCall<EngineOp::take_optimal_group_photo_export_batch_packed_result>());
  EXPECT_EQ(packed.size(), 8u + 1200u * 900u * 4u);

  // A failed packed export leaves the preview marker, not the export one.
  const std::vector<OgpFusionComposeStep> onlyMissing = {missingPatch};
  EXPECT_EQ(engineError(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_with_progress>(
                photo.toStdString(), onlyMissing)),
            QStringLiteral("timeline produced no output"));
  const bridge::Bytes marker = await(engineCall<EngineOp::take_optimal_group_photo_export_batch_packed_result>());
  EXPECT_EQ(std::string(marker.begin(), marker.end()), "__zv_ogp_preview_error__\ntimeline produced no output");
}

// A request for 4000 x 3000 comes back as 3000 x 2250, smaller but with the same 4:3 shape. A
// caller has to read the size from the header and cannot assume the size it asked for.
TEST_F(OgpFusionOperations, FusedPreviewReloadHalvesLargeRequests) {
  const QString saved = writeFusionPhoto(dir_.filePath(QStringLiteral("预览.jpg")), 4000, 3000,
                                         QColor(150, 150, 150), 3.0f);
  const bridge::Bytes packed =
      await(engineCall<EngineOp::optimal_group_photo_load_fused_preview_jpeg_to_packed>(saved.toStdString(), 4000u,
                                                                                      3000u));
  ASSERT_GE(packed.size(), 8u);
  // Two bytes are enough for sides below 65536: 3000 is 0x0BB8, stored as B8 0B.
  EXPECT_EQ(packed[0] | packed[1] << 8, 3000);
  EXPECT_EQ(packed[4] | packed[5] << 8, 2250);
  // 8 + 3000 * 2250 * 4 = 27,000,008 bytes, so the buffer length agrees with the two sides read
  // above.
  EXPECT_EQ(packed.size(), 8u + 3000u * 2250u * 4u);
  EXPECT_NE(engineError(engineCall<EngineOp::optimal_group_photo_load_fused_preview_jpeg_to_packed>(
                dir_.filePath(QStringLiteral("无.jpg")).toStdString(), 100u, 100u)),
            QStringLiteral("<no error>"));
}

}  // namespace
}  // namespace zv
