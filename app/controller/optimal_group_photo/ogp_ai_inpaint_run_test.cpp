// The AI region edit of the detail controller against the real engine
// (operations 84, 83, 64 and the composer) and a stand-in images-edits
// service on 127.0.0.1: the checks, the stored and undoable edit, cancel,
// answers that are refused, and the reference list.
#include "controller/optimal_group_photo/ogp_ai_inpaint_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "engine_call_waits.h"
#include "future_wait.h"
#include "online_service/mini_http_server.h"
#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_reference_checks.h"
#include "service/ai_image/ogp_ai_inpaint_service.h"
#include "service/native/engine_lib.h"
#include "tool_output.h"

namespace zv::ogp {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;
using testing_support::awaitFuture;
using testing_support::awaitResult;

// These two sizes are written to the photo's database row and are the size the fused preview must
// come back with. Selections in the tests are given in the same pixels, so a smaller photo would
// push some of them over its edge.
constexpr int kRunPhotoW = 1200;
constexpr int kRunPhotoH = 900;
// The photo is saved as a JPEG, so pixels read back may differ slightly from this colour. The
// pixel checks therefore allow a difference of 4 per channel.
const QColor kRunPhotoGrey(70, 80, 90);

// The server's handler reads answer, reply and onRequest from the fixture when a request arrives,
// so a test may set them before a run or change them between two runs. What came in is kept in
// seen_, and what the user would have been shown in notices_ and sizeDialogs_. open() must come
// after the photos are added, because the controller loads the project's data there.
class OgpAiInpaintRunTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    // The engine library is a process-wide singleton, so the first test binds it and later ones
    // find it bound.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    ASSERT_TRUE(EngineLib::instance().isBound());
    OgpDbFixture::SetUp();
    storage_ = std::make_unique<testing_support::AiImageStorageScope>();
    project_ = createStoredProject();
    // The request is recorded before onRequest runs, so the callback can already count it. A set
    // reply wins over the image in answer.
    server_ = std::make_unique<standin::MiniHttpServer>([this](const HttpRequest& r) {
      seen_ << r;
      if (onRequest) onRequest();
      if (reply) return *reply;
      return HttpResponse::json(testing_support::aiEditsAnswerJson(answer));
    });
    ASSERT_TRUE(server_->listen());
    // The port is known only once the server listens, so the settings are built after that. Just
    // one model's connection is filled in; the test of the checks relies on the other having none.
    const AiImageApiSettings settings(AiImageModelConnection{
        QStringLiteral("http://127.0.0.1:%1/v1").arg(server_->port()), QStringLiteral("sk-run-test"), {}});
    ASSERT_TRUE(awaitFuture(settings.save()));
  }
  void TearDown() override {
    // The controller goes first, while the server, the storage scope and the database it was
    // opened on still exist.
    controller_.reset();
    server_.reset();
    storage_.reset();
    OgpDbFixture::TearDown();
  }

  // A grey photo with a white square in the middle, stored as the project's image.
  qint64 addPhoto(const QString& name) {
    QImage image(kRunPhotoW, kRunPhotoH, QImage::Format_RGB32);
    image.fill(kRunPhotoGrey);
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the image when it is saved below.
    QPainter(&image).fillRect(500, 350, 200, 200, Qt::white);
    const QString path = project_.path + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    const qint64 id = addImage(project_.id, path);
    // addImage is given only the project and the path, so the dimensions are written to the row
    // here.
    exec(QStringLiteral("UPDATE ogp_images SET width = ?, height = ? WHERE id = ?"), {kRunPhotoW, kRunPhotoH, id});
    return id;
  }

  // Sets the database and the two message hooks over whatever the caller passed; other services in
  // the argument are kept. The returned reference is valid until the next open() or TearDown,
  // since both drop the controller behind it.
  OgpProjectDetailController& open(OgpDetailServices s = {}) {
    s.database = &db();
    s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    s.showAiSizeConstraintDialog = [this](const QString& text) { sizeDialogs_ << text; };
    controller_ = std::make_unique<OgpProjectDetailController>(project_, s);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(awaitFuture(controller_->initData()));
    EXPECT_TRUE(awaitFuture(controller_->reloadAiImageApiSettings()));
    return *controller_;
  }

  int aiEditRows() { return value(QStringLiteral("SELECT COUNT(*) FROM ogp_ai_inpaint_edits")).toInt(); }
  QStringList patchFiles() const {
    // A folder that was never created also gives an empty list, so "no patches" holds whether or
    // not the run got as far as making it.
    return QDir(project_.path + QStringLiteral("/.ogp_preview/patches")).entryList(QDir::Files);
  }
  QStringList noticeTexts() const {
    QStringList out;
    for (const OgpNotice& n : notices_) out << n.text;
    return out;
  }

  std::unique_ptr<testing_support::AiImageStorageScope> storage_;
  std::unique_ptr<standin::MiniHttpServer> server_;
  std::unique_ptr<OgpProjectDetailController> controller_;
  OgpProject project_;
  // Plain red and 256 × 256, a size that differs from the selections, so a test can tell whether
  // the stored patch is the answer itself or a resized copy.
  QByteArray answer = testing_support::aiTestImage(256, 256, "PNG", QColor(255, 0, 0));
  std::function<void()> onRequest;
  // An answer other than the image, when set.
  std::optional<HttpResponse> reply;
  QList<HttpRequest> seen_;
  QList<OgpNotice> notices_;
  QStringList sizeDialogs_;
};

QRgb runPixel(const QByteArray& packed, int width, int x, int y) {
  // The pixels follow an 8-byte header, four bytes each, with no padding between rows. For (600,
  // 450) at width 1200 that is 8 + (450 * 1200 + 600) * 4 = 2162408.
  const qsizetype at = 8 + (qsizetype(y) * width + x) * 4;
  // Without the cast to uchar, bytes above 127 could turn negative where char is signed. The
  // fourth byte of the pixel is not looked at.
  return qRgb(uchar(packed[at]), uchar(packed[at + 1]), uchar(packed[at + 2]));
}

TEST_F(OgpAiInpaintRunTest, EditIsStoredWithItsPatchRepaintsOnlyTheSelectionAndUndoes) {
  const qint64 image = addPhoto(QStringLiteral("A.jpg"));
  OgpProjectDetailController& c = open();
  // A fraction is snapped outward to whole pixels on the way in.
  c.setAiInpaintSelection(QRectF(450.4, 300.6, 300, 300));
  // The left edge goes from 450.4 down to 450 and the right from 750.4 up to 751, hence width 301.
  // The top goes from 300.6 to 300 and the bottom from 600.6 to 601, hence height 301.
  ASSERT_EQ(c.aiInpaintSelectionForCurrentImage(), QRectF(450, 300, 301, 301));

  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("  去掉背景里的路人  ")), 120000));
  ASSERT_EQ(seen_.size(), 1);
  EXPECT_EQ(seen_[0].path, QStringLiteral("/v1/images/edits"));
  // Asserted before the id is read, with the notices as the failure text, because a failed run
  // reports its reason there and not through the future.
  ASSERT_EQ(aiEditRows(), 1) << noticeTexts().join(QLatin1Char('|')).toStdString();
  const qint64 editId = value(QStringLiteral("SELECT id FROM ogp_ai_inpaint_edits")).toLongLong();
  const QString patch = project_.path + QStringLiteral("/.ogp_preview/patches/ai_inpaint_%1.png").arg(editId);
  ASSERT_TRUE(QFileInfo::exists(patch));
  // Two outside tools read the file, so the check does not depend on the program's own image code.
  // The patch keeps the answer's 256 × 256 and is not scaled to the 301 × 301 selection.
  EXPECT_TRUE(testing_support::toolOutput(QStringLiteral("file"), {QStringLiteral("-b"), patch}).startsWith("PNG image data, 256 x 256"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), patch}),
            QStringLiteral("PNG 256x256"));
  EXPECT_EQ(value(QStringLiteral("SELECT prompt FROM ogp_ai_inpaint_edits")).toString(), QStringLiteral("去掉背景里的路人"));

  // The form is cleared and the prompt remembered; the user was told.
  EXPECT_FALSE(c.aiInpaintRunning());
  EXPECT_EQ(c.aiInpaintSelectionForCurrentImage(), std::nullopt);
  EXPECT_EQ(c.aiInpaint().formResetSeq, 1);
  EXPECT_EQ(c.aiInpaint().promptHistory.recent().value(0), QStringLiteral("去掉背景里的路人"));
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("AI 重绘完成"));
  EXPECT_TRUE(c.imageIdsWithAiEdits().contains(image));

  // The fused preview is red inside the selection and the photo elsewhere.
  const std::optional<QByteArray> fused = c.fusedPreviewRgbaFor(image);
  ASSERT_TRUE(fused);
  EXPECT_EQ(OgpAiInpaintService::packedSize(*fused), QSize(kRunPhotoW, kRunPhotoH));
  // This point lies in the photo's white square, where red is high even without an edit. The low
  // green value is what shows that the area was repainted.
  const QRgb inside = runPixel(*fused, kRunPhotoW, 600, 450);
  EXPECT_GT(qRed(inside), 200);
  EXPECT_LT(qGreen(inside), 60);
  // Three points lie just outside the selection, which ends at x 751 and y 601: 10 pixels left of
  // it, 10 above it and 9 past its lower right corner. They would catch an edit that spills over
  // its border; the fourth is far away.
  for (const QPoint p : {QPoint(440, 450), QPoint(600, 290), QPoint(760, 610), QPoint(20, 20)}) {
    const QRgb outside = runPixel(*fused, kRunPhotoW, p.x(), p.y());
    SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
    EXPECT_NEAR(qRed(outside), kRunPhotoGrey.red(), 4);
    EXPECT_NEAR(qGreen(outside), kRunPhotoGrey.green(), 4);
  }

  // Undo takes the row and keeps its file; redo brings the row back.
  ASSERT_TRUE(c.canUndo());
  ASSERT_TRUE(awaitFuture(c.undo(), 60000));
  EXPECT_EQ(aiEditRows(), 0);
  // The file name carries the edit's id and redo restores the row under that same id, so deleting
  // the file on undo would leave the restored row without its picture.
  EXPECT_TRUE(QFileInfo::exists(patch));
  // With its only edit undone the photo has no fused preview left, rather than one that equals the
  // original.
  EXPECT_FALSE(c.fusedPreviewRgbaFor(image));
  ASSERT_TRUE(awaitFuture(c.redo(), 60000));
  EXPECT_EQ(value(QStringLiteral("SELECT id FROM ogp_ai_inpaint_edits")).toLongLong(), editId);
  EXPECT_TRUE(c.fusedPreviewRgbaFor(image));
}

TEST_F(OgpAiInpaintRunTest, WebpAnswerIsStoredUnderItsOwnExtension) {
  addPhoto(QStringLiteral("A.jpg"));
  answer = testing_support::aiTestImage(320, 200, "WEBP", QColor(255, 0, 0));
  // Checks the test data itself: a WebP file starts with a RIFF header, so an image written in
  // some other format would stop the test here.
  ASSERT_TRUE(answer.startsWith("RIFF"));
  OgpProjectDetailController& c = open();
  c.setAiInpaintSelection(QRectF(100, 100, 400, 250));
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("换成草地")), 120000));
  ASSERT_EQ(patchFiles().size(), 1) << noticeTexts().join(QLatin1Char('|')).toStdString();
  const QString patch = project_.path + QStringLiteral("/.ogp_preview/patches/") + patchFiles()[0];
  EXPECT_TRUE(patch.endsWith(QStringLiteral(".webp")));
  EXPECT_TRUE(testing_support::toolOutput(QStringLiteral("file"), {QStringLiteral("-b"), patch}).contains(QStringLiteral("Web/P")));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), patch}),
            QStringLiteral("WEBP 320x200"));
  // The row records the width of the answer, 320, not the 400 of the selection.
  EXPECT_EQ(value(QStringLiteral("SELECT api_output_width FROM ogp_ai_inpaint_edits")).toInt(), 320);
}

TEST_F(OgpAiInpaintRunTest, AFailureAfterStoringTakesTheEditAndItsPatchBackAndKeepsTheForm) {
  addPhoto(QStringLiteral("A.jpg"));
  OgpDetailServices s;
  // Composing the preview comes after the edit is stored, so failing it here makes the run take
  // back work already done. open() leaves this hook in place.
  s.regenerateFusedPreview = [](qint64, std::function<void(const QString&)>) {
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(AiImageError(QStringLiteral("合成失败：磁盘已满"))));
  };
  OgpProjectDetailController& c = open(s);
  c.setAiInpaintSelection(QRectF(100, 100, 300, 300));
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("去掉路人")), 120000));
  // One request shows that the service call went through and that the failure came from a later
  // step.
  EXPECT_EQ(seen_.size(), 1);
  EXPECT_EQ(aiEditRows(), 0);
  EXPECT_TRUE(patchFiles().isEmpty());
  // A history entry left behind would offer to undo an edit whose row and patch are gone.
  EXPECT_FALSE(c.historyFor(c.selectedImage()->id).canUndo());
  EXPECT_FALSE(c.aiInpaintRunning());
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().title, QStringLiteral("AI 重绘失败"));
  EXPECT_EQ(notices_.last().text, QStringLiteral("合成失败：磁盘已满"));
  EXPECT_TRUE(c.aiInpaintSelectionForCurrentImage());
  EXPECT_EQ(c.aiInpaint().formResetSeq, 0);
}

TEST_F(OgpAiInpaintRunTest, CancelDuringTheCallStoresAndShowsNothing) {
  addPhoto(QStringLiteral("A.jpg"));
  OgpProjectDetailController& c = open();
  c.setAiInpaintSelection(QRectF(100, 100, 300, 300));
  // Starts as true so that the check below also fails if the callback never runs.
  bool busyAfterCancel = true;
  // Runs while the service call is still open. The cancel must free the form at once, yet the
  // server still sends its red image afterwards, and the run has to drop that answer.
  onRequest = [&] {
    EXPECT_TRUE(c.aiInpaintRunning());
    c.cancelAiInpaint();
    busyAfterCancel = c.aiInpaintRunning();
  };
  const int noticesBefore = int(notices_.size());
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("去掉路人")), 120000));
  EXPECT_EQ(seen_.size(), 1);
  EXPECT_FALSE(busyAfterCancel);
  EXPECT_EQ(aiEditRows(), 0);
  EXPECT_TRUE(patchFiles().isEmpty());
  EXPECT_EQ(notices_.size(), noticesBefore);
  EXPECT_FALSE(c.historyFor(c.selectedImage()->id).canUndo());
  // The form stays for another try.
  EXPECT_TRUE(c.aiInpaintSelectionForCurrentImage());
  EXPECT_EQ(c.aiInpaint().formResetSeq, 0);
}

TEST_F(OgpAiInpaintRunTest, AnswersThatAreNoImageOrTooLargeAreRefusedAsAFailedEdit) {
  addPhoto(QStringLiteral("A.jpg"));
  OgpProjectDetailController& c = open();
  struct Row {
    const char* name;
    QByteArray answer;
    const char* fragment;
  };
  // The first answer is a real PNG that is too wide, the second is not an image although the JSON
  // around it is well formed. Both come with a successful HTTP status, so the refusal must come
  // from looking at the bytes.
  const Row rows[] = {
      {"20000 px", testing_support::aiTestImage(20000, 8, "PNG"), "20000×8"},
      {"html", QByteArray("<html>gateway says hello</html>"), "不是图片"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The handler reads this member per request, so the next run gets this row's bytes.
    answer = r.answer;
    notices_.clear();
    c.setAiInpaintSelection(QRectF(100, 100, 300, 300));
    ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("去掉路人")), 120000));
    EXPECT_EQ(aiEditRows(), 0);
    EXPECT_TRUE(patchFiles().isEmpty());
    EXPECT_FALSE(c.aiInpaintRunning());
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::error);
    EXPECT_EQ(notices_[0].title, QStringLiteral("AI 重绘失败"));
    // Written as a number and not as kOgpAiInpaintNoticeMs, so a change of the constant shows up
    // here.
    EXPECT_EQ(notices_[0].durationMs, 6000);
    EXPECT_TRUE(notices_[0].text.contains(QString::fromUtf8(r.fragment))) << notices_[0].text.toStdString();
    EXPECT_TRUE(c.aiInpaintSelectionForCurrentImage());
  }
  // An answer of a bad size is an ordinary failure; the size dialog is for a request whose size
  // the service refuses.
  EXPECT_TRUE(sizeDialogs_.isEmpty());
}

TEST_F(OgpAiInpaintRunTest, ASizeRefusalOfTheServiceIsExplainedInTheSizeDialogAlone) {
  addPhoto(QStringLiteral("A.jpg"));
  OgpProjectDetailController& c = open();
  // An HTTP 400 whose message speaks of a multiple of 16. The run has to recognise the size
  // refusal from this reply.
  reply = HttpResponse::json(
      R"json({"error":{"message":"Invalid value: the size must be a multiple of 16 (divisible by 16)","type":"invalid_request_error"}})json",
      400);
  c.setAiInpaintSelection(QRectF(100, 100, 300, 300));
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("去掉路人")), 120000));
  EXPECT_EQ(sizeDialogs_, QStringList{QStringLiteral("选区尺寸不符合要求，请调整框选后再试。")});
  // The dialog replaces the failure notice, so the user is not told twice.
  EXPECT_TRUE(notices_.isEmpty()) << noticeTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(aiEditRows(), 0);
  EXPECT_TRUE(patchFiles().isEmpty());
  EXPECT_FALSE(c.aiInpaintRunning());
  EXPECT_TRUE(c.aiInpaintSelectionForCurrentImage());
}

TEST_F(OgpAiInpaintRunTest, MalformedPixelsOfTheBaseGetTheirOwnMessage) {
  addPhoto(QStringLiteral("A.jpg"));
  auto engine = std::make_shared<testing_support::ScriptedAiInpaintEngine>();
  // The pixel upload to the engine throws std::out_of_range. The user must see the message about
  // the base image's pixels and not the exception's English text.
  engine->upload = [](const QByteArray&, double, double, double, double, quint32,
                      bool) -> bridge::OgpAiInpaintUploadResult {
    throw std::out_of_range("packed canvas shorter than its rows");
  };
  OgpDetailServices s;
  s.groupPhoto = engine;
  OgpProjectDetailController& c = open(s);
  c.setAiInpaintSelection(QRectF(100, 100, 300, 300));
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("去掉路人")), 120000));
  EXPECT_EQ(engine->uploadCalls, 1);
  // The upload comes before the service call, so a broken base image costs no request.
  EXPECT_TRUE(seen_.isEmpty());
  EXPECT_EQ(aiEditRows(), 0);
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::error);
  EXPECT_EQ(notices_[0].title, QStringLiteral("AI 重绘失败"));
  EXPECT_EQ(notices_[0].text, QStringLiteral("图片处理失败：底图像素数据异常，请重新导入或先执行人脸融合后再试"));
  EXPECT_EQ(notices_[0].durationMs, 6000);
  EXPECT_FALSE(c.aiInpaintRunning());
}

TEST_F(OgpAiInpaintRunTest, ChecksStopTheRunBeforeAnythingIsSent) {
  addPhoto(QStringLiteral("A.jpg"));
  addPhoto(QStringLiteral("B.jpg"));
  OgpProjectDetailController& c = open();
  const QString missing = project_.path + QStringLiteral("/gone.jpg");
  // An empty warning means that the expected text is taken from the reference validator when the
  // row runs, since it depends on the file.
  struct Row {
    const char* name;
    std::function<void()> arrange;
    QString prompt;
    QString warning;
  };
  const Row rows[] = {
      {"no selection", [&] { c.setAiInpaintSelection(std::nullopt); }, QStringLiteral("p"), QStringLiteral("请先在照片上框选区域")},
      {"selection on another photo",
       [&] {
         // Frames an area on the second photo and returns to the first. The selection still exists
         // but belongs to the other photo, so the run must treat it as absent.
         c.setSelectedIndex(1);
         c.setAiInpaintSelection(QRectF(10, 10, 100, 100));
         c.setSelectedIndex(0);
       },
       QStringLiteral("p"), QStringLiteral("请先在照片上框选区域")},
      {"blank prompt", [&] { c.setAiInpaintSelection(QRectF(10, 10, 100, 100)); }, QStringLiteral("  \n "),
       QStringLiteral("请输入提示词")},
      {"reference gone since it was added",
       [&] {
         c.setAiInpaintSelection(QRectF(10, 10, 100, 100));
         // The file has to exist while it is added, or the list would reject it. It is removed
         // afterwards, so only the check made by the run itself can notice.
         QFile ref(missing);
         EXPECT_TRUE(ref.open(QIODevice::WriteOnly));
         ref.write(testing_support::aiTestImage(40, 40, "JPG"));
         ref.close();
         EXPECT_TRUE(awaitFuture(c.addAiInpaintReferencePaths({missing})));
         EXPECT_EQ(c.aiInpaint().referencePaths, QStringList{missing});
         QFile::remove(missing);
       },
       QStringLiteral("p"), QString()},
  };
  // The rows share one controller, so each inherits the state left by the one before. The last row
  // leaves a selection and one reference in the form.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    notices_.clear();
    r.arrange();
    ASSERT_TRUE(awaitFuture(c.runAiInpaint(r.prompt)));
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::warning);
    const QString expected =
        r.warning.isEmpty()
            ? awaitResult(validateAiInpaintReferencePathList({missing}, AiImageModelPreset::image2)).value_or(QString())
            : r.warning;
    // If the validator found no fault, value_or would give an empty string, and the comparison
    // below would no longer test a real message.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(notices_[0].text, expected);
    EXPECT_FALSE(c.aiInpaintRunning());
  }
  // Not configured: the other model has no connection.
  notices_.clear();
  // Takes out the vanished reference, so that the missing connection is the only thing left to
  // warn about.
  c.removeAiInpaintReferencePathAt(0);
  c.setAiInpaintModelPreset(AiImageModelPreset::nanoBanana);
  ASSERT_TRUE(awaitFuture(c.runAiInpaint(QStringLiteral("p"))));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].text, QStringLiteral("请先完成API的配置"));
  // Holds for all five runs of this test, since seen_ is never cleared.
  EXPECT_TRUE(seen_.isEmpty());
}

TEST_F(OgpAiInpaintRunTest, FourteenReferencesTakeOneMoreOfThreeAndReportTheOthers) {
  addPhoto(QStringLiteral("A.jpg"));
  OgpProjectDetailController& c = open();
  QStringList files;
  for (int i = 0; i < 17; ++i) {
    // The number is padded to two digits, so i = 5 gives ref_05.jpg. The file is closed when f
    // goes out of scope at the end of the pass.
    const QString path = project_.path + QStringLiteral("/ref_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::aiTestImage(40, 40, "JPG"));
    files << path;
  }
  ASSERT_TRUE(awaitFuture(c.addAiInpaintReferencePaths(files.mid(0, 14))));
  ASSERT_EQ(c.aiInpaint().referencePaths.size(), 14);
  ASSERT_TRUE(notices_.isEmpty());
  ASSERT_TRUE(awaitFuture(c.addAiInpaintReferencePaths(files.mid(14, 3))));
  // The list holds at most 15. With 14 in it, files[14] still fits, while ref_15.jpg and
  // ref_16.jpg are reported as the 2 that were not added.
  EXPECT_EQ(c.aiInpaint().referencePaths.size(), 15);
  EXPECT_EQ(c.aiInpaint().referencePaths.last(), files[14]);
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].durationMs, 6000);
  EXPECT_TRUE(notices_[0].text.startsWith(QStringLiteral("2 张参考图未添加：\nref_15.jpg"))) << notices_[0].text.toStdString();
  // Full: nothing more is looked at.
  notices_.clear();
  ASSERT_TRUE(awaitFuture(c.addAiInpaintReferencePaths({files[16]})));
  EXPECT_TRUE(notices_.isEmpty());
  // Valid indexes are 0 to 14 here, so 15 and -1 are both out of range and must leave the list
  // alone.
  c.removeAiInpaintReferencePathAt(15);
  c.removeAiInpaintReferencePathAt(-1);
  EXPECT_EQ(c.aiInpaint().referencePaths.size(), 15);
  c.removeAiInpaintReferencePathAt(0);
  EXPECT_EQ(c.aiInpaint().referencePaths.first(), files[1]);
}

TEST(OgpAiInpaintRejectionText, OneAloneSeveralCountedFirstThreeShown) {
  EXPECT_EQ(ogpAiInpaintReferenceRejectionText({}), QString());
  EXPECT_EQ(ogpAiInpaintReferenceRejectionText({"a：文件不存在"}), QStringLiteral("a：文件不存在"));
  // Three is the largest number shown in full; the fourth is counted in the heading but appears
  // only as the closing ellipsis.
  EXPECT_EQ(ogpAiInpaintReferenceRejectionText({"a", "b", "c"}), QStringLiteral("3 张参考图未添加：\na\nb\nc"));
  EXPECT_EQ(ogpAiInpaintReferenceRejectionText({"a", "b", "c", "d"}), QStringLiteral("4 张参考图未添加：\na\nb\nc\n…"));
}

TEST_F(OgpAiInpaintRunTest, ChoicesAreStoredOrNotAsTheyShouldAndSelectionFollowsThePhoto) {
  addPhoto(QStringLiteral("A.jpg"));
  addPhoto(QStringLiteral("B.jpg"));
  {
    // The reference is kept in its own block because the second open() destroys this controller.
    OgpProjectDetailController& c = open();
    EXPECT_EQ(c.aiInpaint().modelPreset, AiImageModelPreset::image2);
    c.setAiInpaintModelPreset(AiImageModelPreset::nanoBanana);
    c.setAiInpaintOutputTier(AiInpaintOutputTier::k4);
    c.setAiInpaintGptQuality(AiInpaintGptQuality::high);
    c.toggleAiInpaintPromptFavorite(QStringLiteral("换天空"));
    // The rectangle is moved, not cut: x goes from -20 to 0, and y from 850 to 800 because 850 +
    // 100 would pass the height of 900. The size stays 200 × 100.
    c.setAiInpaintSelection(QRectF(-20, 850, 200, 100));
    // Pulled inside the 1200 × 900 preview.
    EXPECT_EQ(c.aiInpaintSelectionForCurrentImage(), QRectF(0, 800, 200, 100));
    c.setSelectedIndex(1);
    EXPECT_EQ(c.aiInpaintSelectionForCurrentImage(), std::nullopt);
    c.setSelectedIndex(0);
    EXPECT_TRUE(c.aiInpaintSelectionForCurrentImage());
  }
  // A second controller on the same project shows what was really stored: tier, quality and
  // favourites return, while the model falls back to its default and the selection is gone.
  OgpProjectDetailController& again = open();
  EXPECT_EQ(again.aiInpaint().modelPreset, AiImageModelPreset::image2);
  EXPECT_EQ(again.aiInpaint().outputTier, AiInpaintOutputTier::k4);
  EXPECT_EQ(again.aiInpaint().gptQuality, AiInpaintGptQuality::high);
  EXPECT_EQ(again.aiInpaint().promptHistory.favorites(), QStringList{QStringLiteral("换天空")});
  EXPECT_EQ(again.aiInpaintSelectionForCurrentImage(), std::nullopt);
}

}  // namespace
}  // namespace zv::ogp
