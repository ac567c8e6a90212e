// The face-restoration page on the real engine with the stand-in models
// installed: 24-megapixel photos gathered, previewed at half size with the
// source held for comparison, and exported into "超清结果" without
// overwriting; the event loop keeps turning throughout. Screenshots go to
// screenshots/face_restoration.
#include "page/face_restoration/face_restoration_page.h"

#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "engine_call_waits.h"
#include "info_bar_texts.h"
#include "model/fake_model_engine.h"
#include "recorded_log_lines.h"
#include "model/model_test_env.h"
#include "page/face_restoration/face_restoration_outputs.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "settled_screen.h"
#include "restoration_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/face_restoration_service.h"
#include "service/native/system_operations.h"
#include "url_catcher.h"
#include "widget_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <iostream>
#include <optional>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

void shoot(QWidget* w, const QString& name) { saveScreenshot(w, QStringLiteral("face_restoration/") + name); }

class FaceRestorationPageTest : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    ASSERT_TRUE(testing_support::installRestorationStandIns(installedDir(), false));
    photos_ = tmp.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos_);
  }
  QString writePhoto(const QString& name, int faces) {
    const QString path = photos_ + QLatin1Char('/') + name;
    EXPECT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(faces), path, 92));
    return path;
  }
  model_testing::FakeModelEngine engine_;
  QString photos_;
};

TEST(FaceRestorationOutputs, NamesAreFreeAndSummariesCount) {
  const QStringList paths = restorationOutputPaths(QStringLiteral("/out"), {QStringLiteral("a.jpg"), QStringLiteral("b.png")},
                                                   {QStringLiteral("/x/a.jpg"), QStringLiteral("/y/a.jpg"),
                                                    QStringLiteral("/x/a.png"), QStringLiteral("/x/b.png"),
                                                    QStringLiteral("/x/c.JPG")});
  EXPECT_EQ(paths, (QStringList{"/out/a_2.jpg", "/out/a_3.jpg", "/out/a.png", "/out/b_2.png", "/out/c.JPG"}));
  EXPECT_EQ(restorationSummary(3, 0), QStringLiteral("超清完成：成功处理 3 张图片"));
  EXPECT_EQ(restorationSummary(0, 2), QStringLiteral("超清完成：成功 0 张，失败 2 张"));
  EXPECT_EQ(FaceRestorationService::previewMaxSide(6000, 4000), std::optional<quint32>(3000));
  EXPECT_EQ(FaceRestorationService::previewMaxSide(7000, 5000), std::optional<quint32>(3500));
  EXPECT_EQ(FaceRestorationService::previewMaxSide(2999, 2000), std::nullopt);
}

TEST_F(FaceRestorationPageTest, PreviewsComparesAndExportsRealSizePhotos) {
  const QString two = writePhoto(QStringLiteral("wedding.jpg"), 2);
  const QString none = photos_ + QStringLiteral("/sky.jpg");
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(0), none, 92));
  FaceRestorationPage page(nullptr, nullptr, &engine_);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "models ready", 20000));
  shoot(&page, QStringLiteral("01_empty"));

  const auto previewed = testing_support::measureEventLoopGap(
      [&] { page.addFiles({two, none}, true); },
      [&] { return !page.preview().isNull() && !page.previewLoading(); }, 120000);
  ASSERT_TRUE(previewed.finished) << "no preview";
  // The wall-clock gap holds waits for a processor on a shared machine;
  // the interface thread's own work is what a user would feel.
  std::cout << "[face restoration page] preview: longest gap " << previewed.longestGapMs
            << " ms (own work at most " << previewed.busiestGapMs << " ms)" << std::endl;
  EXPECT_LT(previewed.busiestGapMs, zv::testing_support::kFreezeBusyMs);
  EXPECT_EQ(page.preview().size(), QSize(3000, 2000));  // half of 6000 x 4000
  EXPECT_EQ(page.strip()->count(), 2);
  EXPECT_EQ(page.zoomLabel()->text().endsWith(QLatin1Char('%')), true);
  ASSERT_TRUE(awaitCondition([&] { return page.strip()->thumb(0)->pictureReady(); }, "thumbnail", 20000));
  shoot(&page, QStringLiteral("02_preview"));

  // The identity network gives the photo back: the preview is the source
  // at half size, within the resampling and JPEG noise.
  QImageReader reader(two);
  reader.setScaledSize(QSize(3000, 2000));
  const QImage source = reader.read().convertToFormat(QImage::Format_RGBA8888);
  qint64 sum = 0;
  for (int y = 0; y < 2000; y += 7)
    for (int x = 0; x < 3000; x += 7) sum += std::abs(qRed(page.preview().pixel(x, y)) - qRed(source.pixel(x, y)));
  EXPECT_LT(double(sum) / ((2000 / 7 + 1) * (3000 / 7 + 1)), 3.0);

  QTest::mousePress(page.compareButton(), Qt::LeftButton);
  EXPECT_TRUE(page.showingSource());
  shoot(&page, QStringLiteral("03_holding_source"));
  QTest::mouseRelease(page.compareButton(), Qt::LeftButton);
  EXPECT_FALSE(page.showingSource());

  // A changed option asks again and keeps the old preview meanwhile.
  page.centreOnlyBox()->setChecked(true);
  ASSERT_TRUE(awaitCondition([&] { return page.previewLoading(); }, "reload", 5000));
  EXPECT_FALSE(page.preview().isNull());
  shoot(&page, QStringLiteral("04_reloading"));
  ASSERT_TRUE(awaitCondition([&] { return !page.previewLoading(); }, "reloaded", 120000));

  const QString out = tmp.filePath(QStringLiteral("out"));
  QDir().mkpath(out + QStringLiteral("/超清结果"));
  QFile existing(out + QStringLiteral("/超清结果/wedding.jpg"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("earlier");
  existing.close();
  // The finished export shows its folder; caught here, as no file manager
  // runs beside the tests and its failure bar would join the export's.
  testing_support::UrlCatcher revealed;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &revealed, "open");
  struct UnsetHandler {
    ~UnsetHandler() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  } unset;
  const auto exported = testing_support::measureEventLoopGap(
      [&] { page.startExportInto(out); }, [&] { return page.status() == FaceRestorationPage::Status::done; }, 240000);
  ASSERT_TRUE(exported.finished) << "export";
  std::cout << "[face restoration page] export: longest gap " << exported.longestGapMs << " ms (own work at most "
            << exported.busiestGapMs << " ms)" << std::endl;
  EXPECT_LT(exported.busiestGapMs, zv::testing_support::kFreezeBusyMs);
  EXPECT_EQ(QDir(out + QStringLiteral("/超清结果")).entryList(QDir::Files),
            (QStringList{"wedding.jpg", "wedding_2.jpg"}));
  QFile earlier(out + QStringLiteral("/超清结果/wedding.jpg"));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
  EXPECT_EQ(QImageReader(out + QStringLiteral("/超清结果/wedding_2.jpg")).size(), QSize(6000, 4000));
  EXPECT_EQ(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning),
            QStringList{QStringLiteral("完成超清完成：成功 1 张，失败 1 张\n失败的照片：sky.jpg（未检测到人脸）")});
  EXPECT_TRUE(awaitCondition([&] { return !revealed.opened.isEmpty(); }, "the result folder shown", 5000));
  EXPECT_EQ(revealed.opened.value(0).toLocalFile(), out + QStringLiteral("/超清结果"));
  EXPECT_EQ(page.exportButton()->text(), QStringLiteral("重新导出"));
  shoot(&page, QStringLiteral("05_exported"));
  // Removing is offered only while idle, not once an export is done.
  page.removePhoto(0);
  EXPECT_EQ(page.photos().size(), 2);
}

// A modal picker over the canvas leaves it as the user left it: the same
// scale and place while the picker is open (seen in the picture of the
// screen under a window manager), and after it is cancelled.
TEST_F(FaceRestorationPageTest, TheCanvasKeepsItsScaleAndPlaceBehindAnOpenPicker) {
  const QString two = writePhoto(QStringLiteral("wedding.jpg"), 2);
  FaceRestorationPage page(nullptr, nullptr, &engine_);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "models ready", 20000));
  page.addFiles({two}, true);
  ASSERT_TRUE(awaitCondition([&] { return !page.preview().isNull() && !page.previewLoading(); }, "preview", 120000));
  // The user zooms in and pans: a view of its own, not the fitted one.
  ZoomableViewport* canvas = page.viewport();
  canvas->wheelZoom(QPointF(canvas->width() * 0.3, canvas->height() * 0.4), 240);
  canvas->setPanEnabled(true);
  canvas->applyPanDelta(QPointF(-40, 25));
  testing_support::settleForPicture(&page, 300);
  const ZoomableViewportTransform before = canvas->transform();
  const QImage drawn = canvas->grab().toImage();

  std::optional<ZoomableViewportTransform> during;
  QImage drawnDuring;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!picker || !picker->isVisible() || during) return;
    testing_support::settleForPicture(picker, 600);
    during = canvas->transform();
    drawnDuring = canvas->grab().toImage();
    testing_support::saveScreenshot(&page, QStringLiteral("face_restoration/picker_over_canvas"));
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      QDir().mkpath(QStringLiteral(ZV_TEST_TMP_DIR "/screens/face_restoration"));
      QProcess::execute(QStringLiteral("import"),
                        {QStringLiteral("-window"), QStringLiteral("root"),
                         QStringLiteral(ZV_TEST_TMP_DIR "/screens/face_restoration/picker_over_canvas_screen.png")});
    }
    picker->reject();
  });
  poll.start(20);
  QTimer::singleShot(20000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  // Asks for the export folder once the models are checked again.
  QTest::mouseClick(page.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return during.has_value(); }, "the picker", 20000));
  poll.stop();
  EXPECT_TRUE(nearEquals(&*during, &before)) << "scale " << before.scale << " -> " << during->scale << ", offset ("
                                               << before.offset.x() << ", " << before.offset.y() << ") -> ("
                                               << during->offset.x() << ", " << during->offset.y() << ")";
  EXPECT_EQ(drawnDuring, drawn) << "the canvas was drawn otherwise behind the picker";
  testing_support::processPendingEvents();
  const ZoomableViewportTransform after = canvas->transform();
  EXPECT_TRUE(nearEquals(&after, &before));
  EXPECT_EQ(page.status(), FaceRestorationPage::Status::idle);
}

TEST_F(FaceRestorationPageTest, FaceShapeNeedsTheParsingModel) {
  FaceRestorationPage page(nullptr, nullptr, &engine_);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "models ready", 20000));
  // The same file twice stays one entry; removing the selected third photo
  // selects the second, and the last leaves the empty screen.
  const QStringList three{photos_ + "/a.jpg", photos_ + "/b.jpg", photos_ + "/c.jpg"};
  page.addFiles(three, true);
  page.addFiles({three[0]}, true);
  EXPECT_EQ(page.photos(), three);
  page.selectPhoto(2);
  page.removePhoto(2);
  EXPECT_EQ(page.selectedIndex(), 1);
  page.removePhoto(0);
  page.removePhoto(0);
  EXPECT_TRUE(page.photos().isEmpty());
  page.faceShapeBox()->setChecked(true);
  EXPECT_EQ(page.modelDownloadTaskId(), QStringLiteral("face_restoration_parse"));
  ASSERT_TRUE(awaitCondition([&] { return !page.modelsReady() && !page.modelCheckRunning(); }, "parsing missing", 20000));
  ASSERT_TRUE(awaitCondition([&] { return page.findChild<QWidget*>(QStringLiteral("faceRestorationDownloadPrompt")); },
                             "download prompt", 5000));
  shoot(&page, QStringLiteral("06_download_prompt"));
  page.handleDrop({photos_});
  EXPECT_EQ(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning),
            QStringList{QStringLiteral("请先下载模型后再导入照片")});
}

// Closing while photos are exported asks first; confirming stops the run
// after the photo in hand and leaves the page.
TEST_F(FaceRestorationPageTest, ClosingDuringAnExportAsksFirst) {
  const QStringList photos{writePhoto(QStringLiteral("a.jpg"), 1), writePhoto(QStringLiteral("b.jpg"), 1)};
  QWidget window;
  window.resize(1400, 900);
  window.show();
  QPointer<FaceRestorationPage> page;
  showMyDialog(&window, [&](DialogRoute* route) {
    page = new FaceRestorationPage(route, nullptr, &engine_);
    return page.data();
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(awaitCondition([&] { return page->modelsReady(); }, "models ready", 20000));
  page->addFiles(photos, true);
  page->startExportInto(tmp.filePath(QStringLiteral("out")));
  ASSERT_TRUE(awaitCondition([&] { return page->status() == FaceRestorationPage::Status::running; }, "running", 20000));
  page->requestClose();
  ASSERT_EQ(DialogRoute::openRoutes(&window).size(), 2) << "the confirmation asks first";
  auto* title = DialogRoute::openRoutes(&window).last()->findChild<QLabel*>(QStringLiteral("confirmTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("确定关闭吗？"));
  auto* content = DialogRoute::openRoutes(&window).last()->findChild<QLabel*>(QStringLiteral("confirmContent"));
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->text().contains(QStringLiteral("关闭后将停止处理"))) << content->text().toStdString();
  auto* ok = DialogRoute::openRoutes(&window).last()->findChild<QPushButton*>(QStringLiteral("confirmOk"));
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(&window).isEmpty(); }, "closed", 20000));
  EXPECT_TRUE(page.isNull() || page->status() != FaceRestorationPage::Status::running);
}

// An export that cannot start: a model file went missing since the page
// checked asks for the download, an output folder that cannot be made names
// itself. Neither leaves the page running or writes anything.
TEST_F(FaceRestorationPageTest, AnExportThatCannotStartSaysWhyAndLeavesThePageIdle) {
  const QString a = photos_ + QStringLiteral("/a.jpg");
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(1, QSize(900, 600)), a, 92));
  FaceRestorationPage page(nullptr, nullptr, &engine_);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "models ready", 20000));
  page.addFiles({a}, true);

  const QString network = installedDir() + QStringLiteral("/codeformer/codeformer.onnx");
  const QString aside = network + QStringLiteral(".aside");
  ASSERT_TRUE(QFile::rename(network, aside));
  const QString out = tmp.filePath(QStringLiteral("out"));
  page.startExportInto(out);
  ASSERT_TRUE(awaitCondition([&] { return !testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning).isEmpty(); },
                             "model warning", 20000));
  EXPECT_EQ(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning),
            QStringList{QStringLiteral("提示请先下载人脸超清模型")});
  EXPECT_EQ(page.status(), FaceRestorationPage::Status::idle);
  EXPECT_FALSE(QFileInfo::exists(out));
  ASSERT_TRUE(QFile::rename(aside, network));

  const QString blocked = tmp.filePath(QStringLiteral("blocked"));
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  page.startExportInto(blocked);
  ASSERT_TRUE(awaitCondition([&] { return !testing_support::shownInfoBarTexts(&page, InfoBarSeverity::error).isEmpty(); },
                             "export error", 20000));
  EXPECT_EQ(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::error),
            QStringList{QStringLiteral("错误超清失败: 无法创建文件夹 ") + blocked + QStringLiteral("/超清结果")});
  EXPECT_EQ(page.status(), FaceRestorationPage::Status::idle);
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);  // the progress overlay went with the failure
}

// No photo of the export yields a face: one has none, the other's faces
// cannot be aligned (the landmarks fall on one point). Each failure is
// logged with the engine's text, the summary counts none done, and no file
// is written or shown.
TEST_F(FaceRestorationPageTest, AnExportWhereNoPhotoYieldsAFaceWarnsAndRevealsNothing) {
  ASSERT_TRUE(testing_support::installRestorationStandIns(installedDir(), false,
                                                          QStringLiteral("landmark_106_collapsed.onnx")));
  // The engine keeps the first 106-point model a process loads: the one an
  // earlier test loaded goes, and so does the collapsed one afterwards.
  testing_engine::await(clearBasicModels());
  struct ClearModels {
    ~ClearModels() { testing_engine::await(clearBasicModels()); }
  } clear;
  const QSize size(3000, 2000);
  const QString sky = photos_ + QStringLiteral("/sky.jpg");
  const QString pair = photos_ + QStringLiteral("/pair.jpg");
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(0, size), sky, 92));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(2, size), pair, 92));
  testing_support::UrlCatcher revealed;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &revealed, "open");
  struct UnsetHandler {
    ~UnsetHandler() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  } unset;
  const testing_support::RecordedLogLines failures(QStringLiteral("处理图片失败: "));

  FaceRestorationPage page(nullptr, nullptr, &engine_);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "models ready", 20000));
  page.addFiles({sky, pair}, true);
  const QString out = tmp.filePath(QStringLiteral("out"));
  page.startExportInto(out);
  ASSERT_TRUE(awaitCondition([&] { return page.status() == FaceRestorationPage::Status::done; }, "export", 120000));
  EXPECT_EQ(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning),
            QStringList{QStringLiteral("完成超清完成：成功 0 张，失败 2 张\n失败的照片：sky.jpg（未检测到人脸）、pair.jpg（未能成功处理任何人脸）")});
  EXPECT_TRUE(testing_support::shownInfoBarTexts(&page, InfoBarSeverity::success).isEmpty());
  EXPECT_EQ(failures.lines(),
            (QStringList{QStringLiteral("处理图片失败: ") + sky + QStringLiteral(", 错误: 未检测到人脸"),
                         QStringLiteral("处理图片失败: ") + pair + QStringLiteral(", 错误: 未能成功处理任何人脸")}));
  EXPECT_TRUE(QDir(out + QStringLiteral("/超清结果")).entryList(QDir::Files).isEmpty());
  testing_support::processPendingEvents();
  EXPECT_TRUE(revealed.opened.isEmpty());
}

}  // namespace
}  // namespace zv
