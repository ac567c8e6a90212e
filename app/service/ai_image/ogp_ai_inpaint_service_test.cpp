#include "service/ai_image/ogp_ai_inpaint_service.h"

#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_log.h"
#include "service/native/engine_errors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "future_wait.h"
#include "online_service/mini_http_server.h"

namespace zv {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;
using testing_support::ScriptedAiInpaintEngine;

// An engine whose upload keeps the asked rectangle as crop, at scale 1,
// with a real JPEG patch of that size.
std::shared_ptr<ScriptedAiInpaintEngine> plainUploadEngine(QList<QList<double>>* asked) {
  auto engine = std::make_shared<ScriptedAiInpaintEngine>();
  engine->upload = [asked](const QByteArray& canvas, double l, double t, double w, double h, quint32 longSide,
                           bool gpt) {
    // Each call is logged as six numbers, the flag as 1 or 0, so a test can check the rectangle,
    // long side and mode with one list comparison.
    asked->append({l, t, w, h, double(longSide), gpt ? 1.0 : 0.0});
    bridge::OgpAiInpaintUploadResult r;
    const QByteArray patch = testing_support::aiTestImage(int(w), int(h), "JPG");
    const QByteArray mask = testing_support::aiTestImage(int(w), int(h), "PNG", Qt::white);
    r.patchJpeg.assign(patch.begin(), patch.end());
    r.maskPng.assign(mask.begin(), mask.end());
    r.sourcePackedRgba.assign(canvas.begin(), canvas.end());
    // Crop and selection are the same rectangle here. A test that sees them differ in the result
    // therefore knows the service restored the selection itself.
    r.cropContext = {l, t, w, h, l, t, w, h, 1.0, quint32(w), quint32(h), 0, 0};
    return r;
  };
  // References pass through unchanged, so a test that does not replace this hook sends the file's
  // own bytes.
  engine->reference = [](const QByteArray& bytes, bool, quint32) { return bytes; };
  return engine;
}

TEST(OgpAiInpaintService, NanoBananaEditAgainstTheStandInReturnsThePastedGeometry) {
  // 600 × 258 is exactly twice the expected 300 × 129 upload, so the size taken from the reply
  // cannot be confused with the size that was sent.
  const QByteArray answer = testing_support::aiTestImage(600, 258, "PNG");
  QList<HttpRequest> seen;
  standin::MiniHttpServer server([&](const HttpRequest& r) {
    seen << r;
    return HttpResponse::json(R"({"choices":[{"message":{"content":"data:image/png;base64,)" + answer.toBase64() + R"("}}]})");
  });
  ASSERT_TRUE(server.listen());
  QList<QList<double>> asked;
  const OgpAiInpaintService service(plainUploadEngine(&asked));
  QTemporaryDir dir;
  const QString ref = dir.filePath(QStringLiteral("ref.jpg"));
  QFile f(ref);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(testing_support::aiTestImage(40, 40, "JPG"));
  f.close();

  const AiImageApiConfig config{QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QStringLiteral("sk-x"),
                                AiImageModelPreset::nanoBanana};
  const AiInpaintRunResult run = testing_support::awaitResult(service.runInpaintPatchOnPacked(
      config, AiInpaintGptQuality::high, AiInpaintOutputTier::k2, testing_support::aiPackedCanvas(400, 300), {ref},
      RectD{50, 100, 300, 100}, QStringLiteral("加一位同学")));

  // 300 × 100 is nearest to 21:9; the upload grows to 300 × 129 around it.
  ASSERT_EQ(asked.size(), 1);
  // The height becomes 300 × 9 / 21 = 128.6, rounded to 129. Centred on the selection's middle at
  // y = 150, the top is 85.7, rounded to 86. The k2 tier gives the long side 2048, and the final 0
  // means the call is not in GPT mode.
  EXPECT_EQ(asked[0], (QList<double>{50, 86, 300, 129, 2048, 0}));
  // The paste rectangle stays at the user's selection although the engine was handed, and echoed,
  // the larger crop.
  EXPECT_EQ(run.ctx.pasteRect, (RectD{50, 100, 300, 100}));
  EXPECT_EQ(run.ctx.cropRect, (RectD{50, 86, 300, 129}));
  // The returned image is larger than the upload: the context takes its size.
  EXPECT_EQ(run.apiOutputWidth, 600);
  EXPECT_EQ(run.apiOutputHeight, 258);
  EXPECT_EQ(run.ctx.uploadPatchWidth, 600);
  EXPECT_EQ(run.ctx.uploadPatchHeight, 258);
  // The reply is kept byte for byte, here a PNG, in spite of the field's name.
  EXPECT_EQ(run.patchJpeg, answer);

  ASSERT_EQ(seen.size(), 1);
  const QJsonObject body = QJsonDocument::fromJson(seen[0].body).object();
  EXPECT_EQ(body["generationConfig"].toObject()["imageConfig"].toObject(),
            (QJsonObject{{"imageSize", "2K"}, {"aspectRatio", "21:9"}}));
  const QJsonArray parts = body["messages"].toArray()[0].toObject()["content"].toArray();
  // One text part comes first, then the crop, the mask and the single reference, which is why the
  // prompt calls the reference image 3.
  ASSERT_EQ(parts.size(), 4);
  EXPECT_TRUE(parts[0].toObject()["text"].toString().contains(QStringLiteral("Image 3 is a reference photo")));

  // Back to the photo and to the preview, as the controller does.
  const AiInpaintCropContext full = OgpAiInpaintService::cropContextToFullResSpace(run.ctx, 1000, 2000);
  EXPECT_EQ(full.pasteRect, (RectD{1050, 2100, 300, 100}));
  // A scale of -1 leaves its axis alone: x goes from 1050 to 525 and the width from 300 to 150,
  // while y stays 2100 and the height 100. The patch's own pixel size is not scaled.
  const AiInpaintCropContext preview = OgpAiInpaintService::cropContextToPreviewSpace(full, 0.5, -1);
  EXPECT_EQ(preview.pasteRect, (RectD{525, 2100, 150, 100}));
  EXPECT_EQ(preview.uploadPatchWidth, 600);
}

TEST(OgpAiInpaintService, GptModeUploadsTheSelectionAndSendsTheEnginesPatchSize) {
  const QByteArray answer = testing_support::aiTestImage(16, 16, "JPG");
  QList<HttpRequest> seen;
  standin::MiniHttpServer server([&](const HttpRequest& r) {
    seen << r;
    return HttpResponse::json(testing_support::aiEditsAnswerJson(answer));
  });
  ASSERT_TRUE(server.listen());
  QList<QList<double>> asked;
  auto engine = plainUploadEngine(&asked);
  // The original hook is copied before it is replaced; calling engine->upload from inside the new
  // lambda would recurse.
  auto plain = engine->upload;
  engine->upload = [plain](const QByteArray& c, double l, double t, double w, double h, quint32 s, bool g) {
    bridge::OgpAiInpaintUploadResult r = plain(c, l, t, w, h, s, g);
    // This size differs from both the selection and the reply, so the test can tell which of the
    // three ends up in the request and which in the result.
    r.cropContext.uploadPatchWidth = 1024;
    r.cropContext.uploadPatchHeight = 1536;
    r.canvasPadX = 16;
    return r;
  };
  const OgpAiInpaintService service(engine);
  const AiImageApiConfig config{QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QStringLiteral("sk-x"),
                                AiImageModelPreset::image2};
  const AiInpaintRunResult run = testing_support::awaitResult(service.runInpaintPatchOnPacked(
      config, AiInpaintGptQuality::auto_, AiInpaintOutputTier::k4, testing_support::aiPackedCanvas(400, 300), {},
      RectD{10.4, 20.6, 100.2, 50}, QStringLiteral("笑一下")));
  ASSERT_EQ(asked.size(), 1);
  // Fractional edges are widened outwards to whole pixels: left 10.4 goes down to 10 and right
  // 110.6 up to 111, giving width 101; 20.6 to 70.6 becomes 20 to 71, giving height 51. The long
  // side is 0 even though k4 was asked for, since GPT mode does not use the tier here.
  EXPECT_EQ(asked[0], (QList<double>{10, 20, 101, 51, 0, 1}));
  EXPECT_EQ(run.canvasPadX, 16);
  // The engine's 1024 × 1536 serves only for the request; the context ends with the size of the 16
  // × 16 reply.
  EXPECT_EQ(run.ctx.uploadPatchWidth, 16);
  ASSERT_EQ(seen.size(), 1);
  const auto parts = testing_support::parseAiMultipart(seen[0].header("content-type").toUtf8(), seen[0].body);
  QStringList names;
  for (const auto& p : parts) names << QString::fromUtf8(p.name());
  // No mask part is sent in this mode, and the auto_ quality leaves out the quality field
  // altogether.
  EXPECT_EQ(names, (QStringList{"model", "prompt", "size", "image[]"}));
  EXPECT_EQ(parts[2].body, "1024x1536");
}

TEST(OgpAiInpaintService, ReferencesAreCheckedPreparedAndTotalled) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    paths << dir.filePath(QStringLiteral("r%1.jpg").arg(i));
    QFile f(paths.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::aiTestImage(20, 20, "JPG"));
  }
  QList<QList<double>> asked;
  auto engine = plainUploadEngine(&asked);
  // Three prepared references of 15 MiB make 45 MiB. Two would stay under the 40 MB limit at 30
  // MiB, so the third one crosses it.
  engine->reference = [](const QByteArray&, bool, quint32) { return QByteArray(15 * 1048576, 'j'); };
  const OgpAiInpaintService service(engine);
  // Returns the user message of a failed future, or an empty string when it succeeded. The future
  // is awaited first; waitForFinished then rethrows the stored exception on this thread.
  auto failure = [](QFuture<QList<AiInpaintReferenceInput>> f) {
    EXPECT_TRUE(testing_support::awaitFuture(f));
    try {
      f.waitForFinished();
    } catch (const AiImageError& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(failure(service.referencesFromPaths(paths, 1024, AiImageModelPreset::nanoBanana)),
            QStringLiteral("参考图总体积超过 40MB，请减少张数或压缩图片"));
  EXPECT_EQ(engine->referenceCalls, 3);
  // The same 45 MiB is accepted for image2, so the total limit depends on the preset.
  EXPECT_EQ(testing_support::awaitResult(service.referencesFromPaths(paths, 0, AiImageModelPreset::image2)).size(), 3);

  // The message names only the file, not the folder it was looked for in.
  EXPECT_EQ(failure(service.referencesFromPaths({dir.filePath("gone.jpg")}, 0, AiImageModelPreset::image2)),
            QStringLiteral("参考图不存在：gone.jpg"));
  engine->reference = [](const QByteArray&, bool, quint32) -> QByteArray {
    // Text from the OGP_AI_SIZE marker onwards reaches the caller, and the "prepare: " in front of
    // it is dropped. An engine error without the marker, as in the next case, is replaced by a
    // general message with the file name.
    throw EngineException(QStringLiteral("prepare: OGP_AI_SIZE:reference_too_small"));
  };
  EXPECT_EQ(failure(service.referencesFromPaths({paths[0]}, 0, AiImageModelPreset::image2)),
            QStringLiteral("OGP_AI_SIZE:reference_too_small"));
  engine->reference = [](const QByteArray&, bool, quint32) -> QByteArray {
    throw EngineException(QStringLiteral("decode reference image"));
  };
  EXPECT_EQ(failure(service.referencesFromPaths({paths[1]}, 0, AiImageModelPreset::image2)),
            QStringLiteral("参考图处理失败：r1.jpg"));
}

TEST(OgpAiInpaintService, PriorEditsReplayOnlySurvivingPatchesInsideTheProject) {
  QTemporaryDir project;
  ASSERT_TRUE(QDir(project.path()).mkpath(".ogp_preview/patches"));
  QFile patch(project.filePath(".ogp_preview/patches/ai_inpaint_1.jpg"));
  ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
  patch.write(testing_support::aiTestImage(8, 8, "JPG"));
  patch.close();
  ogp::OgpAiInpaintEdit kept;
  kept.patchRelpath = ".ogp_preview/patches/ai_inpaint_1.jpg";
  kept.cropLeft = 110;
  kept.cropTop = 220;
  kept.cropWidth = 50;
  kept.cropHeight = 40;
  kept.selectionLeft = 120;
  kept.selectionTop = 230;
  kept.selectionWidth = 20;
  kept.selectionHeight = 10;
  kept.uploadScale = 2;
  ogp::OgpAiInpaintEdit missing = kept;
  // Nothing is written at this path, so the edit has no patch to replay. The edit after it points
  // above the project folder and is skipped as well.
  missing.patchRelpath = ".ogp_preview/patches/ai_inpaint_2.jpg";
  ogp::OgpAiInpaintEdit outside = kept;
  outside.patchRelpath = "../../etc/passwd";

  auto engine = std::make_shared<ScriptedAiInpaintEngine>();
  std::vector<bridge::OgpAiInpaintPriorEdit> got;
  engine->prior = [&got](const QByteArray&, const std::vector<bridge::OgpAiInpaintPriorEdit>& edits, quint32 w,
                         quint32 h) {
    got = edits;
    return testing_support::aiPackedCanvas(w, h);
  };
  const OgpAiInpaintService service(engine);
  const QByteArray canvas = testing_support::aiPackedCanvas(64, 32);
  // The wanted size is passed height first: 32 and 64 match a canvas 64 wide and 32 high. With
  // both edits dropped and the size already right, the engine is not called.
  EXPECT_EQ(testing_support::awaitResult(
                service.applyPriorEditsOnPacked({missing, outside}, canvas, project.path(), 32, 64, 100, 200)),
            canvas);
  EXPECT_EQ(engine->priorCalls, 0);

  const QByteArray out = testing_support::awaitResult(
      service.applyPriorEditsOnPacked({missing, kept}, canvas, project.path(), 32, 64, 100, 200));
  EXPECT_EQ(OgpAiInpaintService::packedSize(out), QSize(64, 32));
  ASSERT_EQ(got.size(), 1u);
  // The engine receives the resolved path, which can differ from the joined one when the temporary
  // folder is reached through a symbolic link.
  EXPECT_EQ(QString::fromStdString(got[0].patchPath), QFileInfo(patch).canonicalFilePath());
  const bridge::OgpAiInpaintCropContext& c = got[0].cropContext;
  // The origin (100, 200) is subtracted from crop and selection: 110 becomes 10, 220 becomes 20,
  // 120 becomes 20 and 230 becomes 30. The upload scale is a ratio and stays 2.
  EXPECT_EQ((QList<double>{c.cropLeft, c.cropTop, c.selectionLeft, c.selectionTop, c.uploadScale}),
            (QList<double>{10, 20, 20, 30, 2}));
  EXPECT_EQ(c.apiOutputWidth, 0u);
  // Without edits a canvas of the asked size comes back at once, untouched;
  // one of another size goes through the engine.
  QFuture<QByteArray> none = service.applyPriorEditsOnPacked({}, canvas, project.path(), 32, 64, 100, 200);
  // Checked before any waiting, so the future must already be complete when it is returned.
  EXPECT_TRUE(none.isFinished());
  EXPECT_EQ(testing_support::awaitResult(none), canvas);
  EXPECT_EQ(engine->priorCalls, 1);
  (void)testing_support::awaitResult(service.applyPriorEditsOnPacked({}, canvas, project.path(), 16, 16, 0, 0));
  EXPECT_EQ(engine->priorCalls, 2);
}

TEST(OgpAiInpaintService, ContextsFromStoredEditsAndGeometryHelpers) {
  ogp::OgpAiInpaintEdit e;
  e.cropLeft = 10.4;
  e.cropTop = 20.6;
  e.cropWidth = 0.2;
  e.cropHeight = 2e7;
  e.selectionLeft = 15.9;
  e.selectionTop = 21;
  e.selectionWidth = 30.5;
  e.selectionHeight = 40.4;
  e.uploadScale = 1.5;
  const AiInpaintCropContext ctx = OgpAiInpaintService::cropContextFromEdit(e);
  // Stored values are rounded and held between 1 and 1048576 for sides: 0.2 rises to 1 and 2e7
  // falls to 1048576, while 10.4 becomes 10 and 20.6 becomes 21.
  EXPECT_EQ(ctx.cropRect, (RectD{10, 21, 1, 1048576}));
  EXPECT_EQ(ctx.pasteRect, (RectD{16, 21, 31, 40}));
  // With no stored patch size it is derived from the rounded crop: 1 × 1.5 rounds to 2, and the
  // height is capped again after scaling. A stored size, as set below, wins over this.
  EXPECT_EQ(ctx.uploadPatchWidth, 2);
  EXPECT_EQ(ctx.uploadPatchHeight, 1048576);
  e.uploadPatchWidth = 640;
  e.uploadPatchHeight = 480;
  EXPECT_EQ(OgpAiInpaintService::cropContextFromEdit(e).uploadPatchWidth, 640);

  // A selection at the right edge grows leftwards only.
  EXPECT_EQ(OgpAiInpaintService::expandToAspect(RectD{300, 0, 100, 100}, 16.0 / 9.0, 400, 300),
            (RectD{222, 0, 178, 100}));
  EXPECT_EQ(OgpAiInpaintService::packedSize(QByteArray(5, 0)), QSize(1, 1));
  // One zero side is enough to leave the context unchanged, even with a usable height of 50.
  EXPECT_EQ(OgpAiInpaintService::ctxAlignApiOutput(ctx, 0, 50), ctx);

  // 7 and 9 are the API output sizes, which exist only on the bridge side; the way back drops
  // them, so the round trip still equals ctx.
  const AiInpaintCropContext round = OgpAiInpaintService::appCtxFromBridge(OgpAiInpaintService::bridgeCtxFromApp(ctx, 7, 9));
  EXPECT_EQ(round, ctx);
  EXPECT_EQ(OgpAiInpaintService::bridgeCtxFromApp(ctx, 7, 9).apiOutputHeight, 9u);

  // Each unit starts exactly at its power of 1024, with one decimal for KB and two for MB.
  for (auto [bytes, text] : {std::pair<qint64, const char*>{1023, "1023B"}, {1024, "1.0KB"}, {1048576, "1.00MB"}}) {
    EXPECT_EQ(AiInpaintLog::sizeOf(bytes), QString::fromUtf8(text));
  }
  EXPECT_EQ(AiInpaintLog::rectLabel(1.6, 2.4, 300, 129.5), "(2,2) 300×130");
  EXPECT_EQ(aiInpaintUploadPlanLog(ctx, 1024, 10, QStringLiteral("高"), QStringLiteral("1K")),
            "sel=(16,21) 31×40 crop=(10,21) 1×1048576 upload=2×1048576 scale=1.500 mode=放大 outputSize=1K "
            "outputQuality=高 jpeg=1.0KB mask=10B");
  EXPECT_EQ(aiInpaintPastePlanLog(ctx, 0.5, 0.25),
            "paste=(16,21) 31×40 crop=(10,21) 1×1048576 upload=2×1048576 previewScale=(0.5000,0.2500)");
}

}  // namespace
}  // namespace zv
