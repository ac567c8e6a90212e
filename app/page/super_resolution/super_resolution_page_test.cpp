// The super-resolution page over a scripted service: the progress bar and
// its text through a run, the scale's model loaded first, free output
// names, the refusals a photographer meets, and closing during a run.
// Screenshots go to screenshots/super_resolution.
#include "page/super_resolution/super_resolution_page.h"

#include "info_bar_texts.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"
#include "page/component/dialog/dialog_route.h"
#include "page/super_resolution/super_resolution_grid.h"
#include "service/native/engine_errors.h"
#include "service/native/super_resolution_service.h"
#include "widget_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

namespace zv {
namespace {

using testing_support::awaitCondition;

// Records each call; every enlargement waits until the test answers it.
class ScriptedSuperResolution : public SuperResolutionService {
 public:
  // One enlargement the page has asked for and still waits on. The promise sits in a shared_ptr
  // because QPromise can only be moved, while a QList element should be copyable.
  struct Run {
    QString input, output;
    int scale;
    Progress progress;
    std::shared_ptr<QPromise<QString>> promise;
  };
  // A log in call order, with entries such as "load 4", "run IMG_1.jpg" and "release". Tests
  // compare positions in it to prove what came first; model checks are not logged.
  QStringList calls;
  QList<Run> runs;
  // These two steer the refusals: false makes the check report missing models, and a non-empty
  // loadFailure makes each load fail with that text.
  bool modelsPresent = true;
  QString loadFailure;

  QFuture<ModelCheckResult> checkRealEsrGanModels(ModelEngine&) override {
    ModelCheckResult r;
    r.allPresent = modelsPresent;
    return QtFuture::makeReadyFuture(r);
  }
  QFuture<void> ensureModelLoaded(int scale) override {
    calls << QStringLiteral("load %1").arg(scale);
    if (!loadFailure.isEmpty()) {
      // A future that has already failed. start() comes before the exception and finish() after
      // it; the future shares the promise's state, so it stays valid when the local promise goes.
      QPromise<void> p;
      p.start();
      p.setException(EngineException(loadFailure));
      p.finish();
      return p.future();
    }
    return QtFuture::makeReadyFuture();
  }
  // Returns a future that stays pending, which holds the page's loop at this photo until succeed()
  // or fail() is called. The position in runs is the call number, so a failed photo takes up an
  // index too.
  QFuture<QString> superResolveImage(const QString& inputPath, Progress onProgress, const QString& outputPath,
                                     int scale) override {
    calls << QStringLiteral("run ") + QFileInfo(inputPath).fileName();
    auto p = std::make_shared<QPromise<QString>>();
    p->start();
    runs.append({inputPath, outputPath, scale, std::move(onProgress), p});
    return p->future();
  }
  QFuture<QString> releaseEngine() override {
    calls << QStringLiteral("release");
    return QtFuture::makeReadyFuture(QStringLiteral("已释放超分模型"));
  }
  // The run must exist and still be unanswered. The result goes in before finish(), because a
  // finished promise takes no more results.
  void succeed(int i) {
    runs[i].promise->addResult(QStringLiteral("Super resolution completed"));
    runs[i].promise->finish();
  }
  void fail(int i, const QString& text) {
    runs[i].promise->setException(EngineException(text));
    runs[i].promise->finish();
  }
};

// Gives each test a scripted service, a fake engine and a photo folder under the environment's
// temporary directory.
class SuperResolutionPageTest : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    service_ = std::make_shared<ScriptedSuperResolution>();
    photos_ = tmp.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos_);
  }
  // Writes IMG_1.jpg to IMG_n.jpg, each with a different red. The red is 40 * i and must stay
  // within 255, so n can be at most 7.
  QStringList writePhotos(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
      const QString path = photos_ + QStringLiteral("/IMG_%1.jpg").arg(i + 1);
      QImage img(64, 48, QImage::Format_RGB888);
      img.fill(QColor(40 * i, 120, 200));
      EXPECT_TRUE(img.save(path));
      out << path;
    }
    return out;
  }
  // The model check finishes asynchronously, so the helper waits for it before a test goes on. The
  // route is null: these pages are destroyed by their unique_ptr, not closed through a dialog.
  std::unique_ptr<SuperResolutionPage> openPage() {
    auto page = std::make_unique<SuperResolutionPage>(nullptr, service_, &engine_);
    page->resize(1400, 900);
    page->show();
    EXPECT_TRUE(awaitCondition([&] { return page->modelsReady(); }, "models ready", 5000));
    return page;
  }
  // Each text is the title directly followed by the content, as the expected strings below show.
  QStringList warnings(QWidget* w) { return testing_support::shownInfoBarTexts(w, InfoBarSeverity::warning); }

  model_testing::FakeModelEngine engine_;
  std::shared_ptr<ScriptedSuperResolution> service_;
  QString photos_;
};

TEST(SuperResolutionSummary, CountsSuccessesAndFailures) {
  EXPECT_EQ(SuperResolutionPage::summary(3, 0), QStringLiteral("超分完成：成功处理 3 张图片"));
  EXPECT_EQ(SuperResolutionPage::summary(0, 2), QStringLiteral("超分完成：成功 0 张，失败 2 张"));
}

// Walks four photos through one run, answering each by hand: the first succeeds under a changed
// name, the second fails, the third reports progress and the fourth ends the run.
TEST_F(SuperResolutionPageTest, ARunShowsEachPhotosProgressAndWritesFreeNames) {
  const QStringList photos = writePhotos(4);
  auto page = openPage();
  testing_support::saveScreenshot(page.get(), QStringLiteral("super_resolution/01_empty"));
  page->addFiles(photos);
  EXPECT_EQ(page->grid()->count(), 4);
  page->setScale(4);
  const QString chosen = tmp.filePath(QStringLiteral("交付"));
  page->selectDesPathInto(chosen);
  const QString out = QDir(chosen).filePath(QStringLiteral("超分结果"));
  EXPECT_EQ(page->outputFolder(), out);
  QDir().mkpath(out);
  // An empty file that already holds the first photo's name, so the run has to pick IMG_1_2.jpg
  // for it.
  QFile earlier(out + QStringLiteral("/IMG_1.jpg"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.close();
  ASSERT_TRUE(awaitCondition([&] { return page->grid()->cell(3)->pictureReady(); }, "cells decoded", 5000));
  QTest::qWait(300);  // the pictures' fade-in
  testing_support::saveScreenshot(page.get(), QStringLiteral("super_resolution/02_photos"));

  QTest::mouseClick(page->startButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return service_->runs.size() == 1; }, "first run", 5000));
  // The page may have loaded the network for the default scale earlier, so the last load entry is
  // the one that counts.
  EXPECT_EQ(service_->calls.filter(QStringLiteral("load")).last(), QStringLiteral("load 4"));
  EXPECT_EQ(service_->calls.indexOf(QStringLiteral("load 4")) < service_->calls.indexOf(QStringLiteral("run IMG_1.jpg")),
            true);
  EXPECT_EQ(page->status(), SuperResolutionPage::Status::running);
  EXPECT_EQ(page->progressText(), QStringLiteral("正在处理 (1/4)"));
  EXPECT_EQ(service_->runs[0].output, out + QStringLiteral("/IMG_1_2.jpg"));
  EXPECT_EQ(service_->runs[0].scale, 4);
  service_->succeed(0);
  ASSERT_TRUE(awaitCondition([&] { return service_->runs.size() == 2; }, "second run", 5000));
  // The failure must not stop the loop: the next line waits for the third photo to be asked for.
  service_->fail(1, QStringLiteral("无法写入文件 x"));
  ASSERT_TRUE(awaitCondition([&] { return service_->runs.size() == 3; }, "third run", 5000));
  // Index 2 of 4 at half way is (2 + 0.5) / 4 = 0.625; the failed second photo still counts as a
  // finished slice.
  service_->runs[2].progress(0.5, QStringLiteral("超分中 3/6"));
  EXPECT_DOUBLE_EQ(page->progress(), 0.625);
  EXPECT_EQ(page->progressText(), QStringLiteral("(3/4) · 超分中 3/6"));
  testing_support::saveScreenshot(page.get(), QStringLiteral("super_resolution/03_running"));
  EXPECT_FALSE(page->scaleButton(2)->isEnabled());
  service_->succeed(2);
  ASSERT_TRUE(awaitCondition([&] { return service_->runs.size() == 4; }, "fourth run", 5000));
  EXPECT_EQ(service_->runs[3].output, out + QStringLiteral("/IMG_4.jpg"));
  service_->succeed(3);
  ASSERT_TRUE(awaitCondition([&] { return page->status() == SuperResolutionPage::Status::done; }, "done", 5000));
  EXPECT_EQ(page->progressText(), QStringLiteral("处理完成"));
  EXPECT_TRUE(page->resultButton()->isVisible());
  // One warning is expected, with the counts and the failed photo's name and reason. The second
  // photo is photos[1], IMG_2.jpg.
  EXPECT_EQ(warnings(page.get()),
            QStringList{QStringLiteral("完成超分完成：成功 3 张，失败 1 张\n失败的照片：%1（无法写入文件 x）")
                            .arg(QFileInfo(photos[1]).fileName())});
  testing_support::saveScreenshot(page.get(), QStringLiteral("super_resolution/04_done"));
}

// Meets the refusals in turn on one page: no folder chosen, a model that fails to load, and models
// not downloaded. None of them may reach an enlargement.
TEST_F(SuperResolutionPageTest, RefusalsBeforeAndAtTheStart) {
  const QStringList photos = writePhotos(2);
  auto page = openPage();
  page->handleDrop({photos[0]});
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 1; }, "drop", 5000));
  // The second drop repeats the first file next to a new one, so the size reaches 2 and not 3.
  page->handleDrop({photos[0], photos[1]});
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 2; }, "second drop", 5000));
  EXPECT_EQ(page->photos(), photos) << "the same file twice is one entry";

  QTest::mouseClick(page->startButton(), Qt::LeftButton);
  EXPECT_EQ(warnings(page.get()), QStringList{QStringLiteral("您还未选择导出位置")});
  EXPECT_TRUE(service_->runs.isEmpty());

  page->selectDesPathInto(tmp.filePath(QStringLiteral("out")));
  service_->loadFailure = QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=oom:model=super_resolution] 内存不足");
  page->start();
  ASSERT_TRUE(awaitCondition([&] { return !testing_support::shownInfoBarTexts(page.get(), InfoBarSeverity::error).isEmpty(); },
                             "load failure", 5000));
  const QString shown = testing_support::shownInfoBarTexts(page.get(), InfoBarSeverity::error).first();
  // The shown text has to begin with the page's own wording and must not leak the exception's
  // class name.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("错误超分失败: "))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("EngineException")));
  EXPECT_EQ(page->status(), SuperResolutionPage::Status::idle);

  // Cleared so that the missing models are the only reason left to refuse. The page is idle again
  // after the failed load, which is what allows this second start.
  service_->loadFailure.clear();
  service_->modelsPresent = false;
  page->start();
  ASSERT_TRUE(awaitCondition([&] { return warnings(page.get()).contains(QStringLiteral("提示请先下载图像超分模型")); },
                             "models missing", 5000));
  EXPECT_TRUE(service_->runs.isEmpty());
}

// Closing in the middle of a run must ask first, and declining must leave the run going; once the
// run is done the page closes without a question.
TEST_F(SuperResolutionPageTest, ClosingDuringARunAsksAndIdleClosesAtOnce) {
  const QStringList photos = writePhotos(2);
  QWidget window;
  window.resize(1400, 900);
  window.show();
  SuperResolutionPage* page = nullptr;
  // The dialog supplies the route that requestClose() needs. The pointer kept here is only for
  // looking at the page and must not be used after the dialog has closed.
  showMyDialog(&window, [&](DialogRoute* route) {
    page = new SuperResolutionPage(route, service_, &engine_);
    return page;
  });
  ASSERT_TRUE(page);
  ASSERT_TRUE(awaitCondition([&] { return page->modelsReady(); }, "models ready", 5000));
  // 80 % of 1400 x 900.
  EXPECT_EQ(page->card()->size(), QSize(1120, 720));
  page->addFiles(photos);
  page->selectDesPathInto(tmp.filePath(QStringLiteral("out")));
  page->start();
  ASSERT_TRUE(awaitCondition([&] { return service_->runs.size() == 1; }, "run", 5000));
  page->requestClose();
  // Two routes are open: the page and the question above it. Popping the last one dismisses the
  // question without agreeing, so the run goes on to the second photo.
  EXPECT_EQ(DialogRoute::openRoutes(&window).size(), 2) << "the confirmation asks first";
  DialogRoute::openRoutes(&window).last()->pop();
  service_->succeed(0);
  ASSERT_TRUE(awaitCondition([&] { return page->status() == SuperResolutionPage::Status::done || service_->runs.size() == 2; },
                             "next photo", 5000));
  service_->succeed(1);
  ASSERT_TRUE(awaitCondition([&] { return page->status() == SuperResolutionPage::Status::done; }, "done", 5000));
  page->requestClose();
  EXPECT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(&window).isEmpty(); }, "closed", 5000));
  // The release is requested by the page's destructor, so this entry also proves that the page was
  // destroyed and not just hidden.
  EXPECT_TRUE(awaitCondition([&] { return service_->calls.contains(QStringLiteral("release")); }, "released", 5000));
}

}  // namespace
}  // namespace zv
