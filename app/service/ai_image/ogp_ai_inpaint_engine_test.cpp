// A region edit through the real engine operations (83, 82, 64) and a
// stand-in chat service on 127.0.0.1.
#include "service/ai_image/ogp_ai_inpaint_service.h"

#include "service/native/engine_lib.h"
#include "service/native/optimal_group_photo_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "engine_call_waits.h"
#include "online_service/mini_http_server.h"

namespace zv {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;

class OgpAiInpaintEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test, but the engine library is loaded just when it isn't bound yet,
    // so later tests in the process reuse it.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    // A fatal assertion in SetUp keeps the test body from running against an unbound engine.
    ASSERT_TRUE(EngineLib::instance().isBound());
  }
};

// Reads one pixel of a packed canvas: an 8-byte size header, then rows of 4 bytes per pixel. In a
// canvas 400 wide, pixel (200, 150) starts at byte 8 + (150 * 400 + 200) * 4 = 240808. x and y
// must lie inside the canvas.
QRgb packedPixel(const QByteArray& canvas, int x, int y) {
  const QSize size = OgpAiInpaintService::packedSize(canvas);
  const qsizetype at = 8 + (qsizetype(y) * size.width() + x) * 4;
  return qRgb(uchar(canvas[at]), uchar(canvas[at + 1]), uchar(canvas[at + 2]));
}

TEST_F(OgpAiInpaintEngineTest, EditUploadsTheWiderRegionAndReplaysItsPatchIntoTheSelection) {
  // The red answer is exactly twice the expected 300 by 129 crop, so it has to be scaled to fit
  // the crop on replay.
  const QByteArray answer = testing_support::aiTestImage(600, 258, "PNG", QColor(255, 0, 0));
  // Declared before the server, whose handler holds it by reference, so it is destroyed after the
  // server.
  QList<HttpRequest> seen;
  standin::MiniHttpServer server([&](const HttpRequest& r) {
    seen << r;
    return HttpResponse::json(testing_support::aiEditsAnswerJson(answer));
  });
  ASSERT_TRUE(server.listen());
  QTemporaryDir project;
  const QString ref = project.filePath(QStringLiteral("ref.jpg"));
  QFile refFile(ref);
  ASSERT_TRUE(refFile.open(QIODevice::WriteOnly));
  refFile.write(testing_support::aiTestImage(40, 40, "JPG"));
  // Closing flushes the bytes; the service opens the file again by its path.
  refFile.close();

  const OgpAiInpaintService service(std::make_shared<OptimalGroupPhotoService>());
  const AiImageApiConfig config{QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QStringLiteral("sk-x"),
                                AiImageModelPreset::nanoBanana};
  const QByteArray canvas = testing_support::aiPackedCanvas(400, 300);
  const AiInpaintRunResult run = testing_engine::await(service.runInpaintPatchOnPacked(
      config, AiInpaintGptQuality::auto_, AiInpaintOutputTier::k1, canvas, {ref}, RectD{50, 100, 300, 100},
      QStringLiteral("换成红色")));
  // A ratio near 2.33 turns 300 by 100 into 300 by 129 after rounding. Centring gives a top of 100
  // + 50 - 64.5 = 85.5, rounded to 86. The paste area stays the plain selection.
  EXPECT_EQ(run.ctx.cropRect, (RectD{50, 86, 300, 129}));
  EXPECT_EQ(run.ctx.pasteRect, (RectD{50, 100, 300, 100}));
  EXPECT_EQ(run.canvasPadX, 0);
  EXPECT_EQ(run.apiOutputWidth, 600);
  EXPECT_EQ(run.ctx.uploadPatchWidth, 600);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].body.contains("data:image/jpeg;base64,/9j/"));  // patch and reference as JPEG

  // Stored as the controller stores it, then replayed onto the untouched canvas.
  ASSERT_TRUE(QDir(project.path()).mkpath(QStringLiteral(".ogp_preview/patches")));
  QFile patch(project.filePath(QStringLiteral(".ogp_preview/patches/ai_inpaint_1.png")));
  ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
  patch.write(run.patchJpeg);
  patch.close();
  // The edit takes the context as the run returned it, with the patch size already matched to the
  // answer.
  ogp::OgpAiInpaintEdit edit;
  edit.patchRelpath = QStringLiteral(".ogp_preview/patches/ai_inpaint_1.png");
  edit.cropLeft = run.ctx.cropRect.left;
  edit.cropTop = run.ctx.cropRect.top;
  edit.cropWidth = run.ctx.cropRect.width;
  edit.cropHeight = run.ctx.cropRect.height;
  edit.selectionLeft = run.ctx.pasteRect.left;
  edit.selectionTop = run.ctx.pasteRect.top;
  edit.selectionWidth = run.ctx.pasteRect.width;
  edit.selectionHeight = run.ctx.pasteRect.height;
  edit.uploadScale = run.ctx.uploadScale;
  edit.uploadPatchWidth = run.ctx.uploadPatchWidth;
  edit.uploadPatchHeight = run.ctx.uploadPatchHeight;
  // Height comes before width here. The origin is 0, 0 because the edit's coordinates refer to
  // this whole canvas.
  const QByteArray replayed =
      testing_engine::await(service.applyPriorEditsOnPacked({edit}, canvas, project.path(), 300, 400, 0, 0));
  ASSERT_EQ(OgpAiInpaintService::packedSize(replayed), QSize(400, 300));
  const QRgb inside = packedPixel(replayed, 200, 150);
  // Loose bounds instead of exact red leave room for small colour changes from scaling the patch.
  EXPECT_GT(qRed(inside), 200);
  EXPECT_LT(qGreen(inside), 60);
  // Outside the selection (above it, though inside the uploaded crop) stays as it was.
  EXPECT_EQ(packedPixel(replayed, 200, 88), packedPixel(canvas, 200, 88));
  EXPECT_EQ(packedPixel(replayed, 10, 10), packedPixel(canvas, 10, 10));
}

// An engine failure must pass through the service's continuation with its text intact, so that
// callers can recognise the code by its prefix. The 40 to 1 canvas provokes it.
TEST_F(OgpAiInpaintEngineTest, EngineSizeCodesReachTheCaller) {
  const OgpAiInpaintService service(std::make_shared<OptimalGroupPhotoService>());
  const QString error = testing_engine::engineError(
      service.prepareUploadFromPacked(true, 0, testing_support::aiPackedCanvas(4000, 100), RectD{0, 0, 4000, 100}));
  EXPECT_TRUE(error.startsWith(QStringLiteral("OGP_AI_SIZE:"))) << error.toStdString();
}

}  // namespace
}  // namespace zv
