// The shoot folder of 100 files with ten of each bad kind, imported from
// the menu's folder into the two one-list pages, 人脸超清 and 图像超分, and
// exported on the real engine with the stand-in models: the good photos
// are written, the files left out are named with their reasons, the cut
// photos taken by their header are named by the run, and no count holds a
// file that was not taken. Read as a user who may not read what the
// superuser could.
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <optional>

#include "bad_folder_told.h"
#include "bad_photo_folder.h"
#include "engine_call_waits.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "page/super_resolution/super_resolution_grid.h"
#include "page/super_resolution/super_resolution_page.h"
#include "restoration_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/tools/tool_work_pool.h"
#include "user_rights_held.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::BadPhotoFolder;
using Kind = BadPhotoFolder::Kind;

class PhotoPagesBadFolder : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    ASSERT_TRUE(EngineLib::instance().isBound());
    ASSERT_TRUE(testing_support::installRestorationStandIns(installedDir(), false));
    for (const char* file : {"RealESRGAN_x2.onnx", "RealESRGAN_x4.onnx"})
      ASSERT_TRUE(model_testing::writeFile(installedDir() + QStringLiteral("/real_esrgan/") + QLatin1String(file),
                                           model_testing::onnxModel(QLatin1String(file))));
    // A face the stand-in detector finds in every photo: it takes only a
    // frame of 3:2.
    ASSERT_TRUE(folder_.write(tmp.filePath(QStringLiteral("客片")), [](int i) {
      const int w = 600 + i % 7 * 24;
      return testing_support::restorationPortrait(1, QSize(w, w * 2 / 3));
    }));
    rights_.emplace(std::initializer_list<QThreadPool*>{QThreadPool::globalInstance(), toolWorkPool()});
    const bool binds = rights_->binds();
    taken_ = folder_.taken(binds);
    // The folder's walk never meets the deleted files.
    const QStringList gone = folder_.of(Kind::deleted);
    for (const QString& s : folder_.skipped(binds))
      if (!std::any_of(gone.begin(), gone.end(), [&](const QString& p) { return s.startsWith(QFileInfo(p).fileName()); }))
        skipped_ << s;
  }
  void TearDown() override {
    rights_.reset();
    ModelTestEnv::TearDown();
  }
  template <typename Page>
  void openAndImport(Page& page) {
    page.resize(1400, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(awaitCondition([&] { return page.modelsReady() && !page.modelCheckRunning(); }, "the models", 20000));
    ASSERT_TRUE(testing_support::awaitFuture(page.importFolderAsync(folder_.folder()), 60000));
    EXPECT_EQ(page.photos(), taken_);
    testing_support::expectSkippedTold(&page, skipped_);
  }
  // The run's one done notice: [head], then every cut photo named.
  void expectDoneNotice(QWidget* page, const QString& head) {
    QStringList done;
    ASSERT_TRUE(awaitCondition(
        [&] {
          done = testing_support::shownWarnings(page).filter(head);
          return !done.isEmpty();
        },
        "the done notice"))
        << testing_support::shownWarnings(page).join('|').toStdString();
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done.first().startsWith(head)) << done.first().toStdString();
    testing_support::expectCutPhotosNamed(done.first(), folder_, taken_);
    EXPECT_TRUE(testing_support::barOffersDetails(page, head));
  }
  // The cut photos' tiles, and only theirs, say they cannot be read.
  template <typename TileAt>
  void expectCutTilesMarked(TileAt tileAt) {
    ASSERT_TRUE(awaitCondition(
        [&] {
          for (int i = 0; i < taken_.size(); ++i)
            if (!tileAt(i) || !tileAt(i)->pictureReady()) return false;
          return true;
        },
        "every tile", 30000));
    const QStringList cut = folder_.of(Kind::truncated);
    for (int i = 0; i < taken_.size(); ++i)
      EXPECT_EQ(tileAt(i)->unreadable(), cut.contains(taken_[i])) << taken_[i].toStdString();
  }
  int goodCount() const { return int(taken_.size()) - 10; }
  static QStringList written(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  model_testing::FakeModelEngine engine_;
  BadPhotoFolder folder_;
  std::optional<testing_support::UserRightsHeld> rights_;
  QStringList taken_, skipped_;
};

TEST_F(PhotoPagesBadFolder, FaceRestorationWritesTheGoodPhotosAndNamesTheRest) {
  FaceRestorationPage page(nullptr, nullptr, &engine_);
  openAndImport(page);
  if (HasFatalFailure()) return;
  expectCutTilesMarked([&](int i) { return page.strip()->thumb(i); });
  if (HasFatalFailure()) return;
  // A cut photo selected says why it is not shown, instead of keeping the
  // photo shown before; the next good one is shown again.
  ASSERT_TRUE(awaitCondition([&] { return page.canvasText().isEmpty() && !page.previewLoading(); }, "the first photo", 20000));
  const QString cut = folder_.of(Kind::truncated).first();
  page.selectPhoto(int(taken_.indexOf(cut)));
  const QString why = QStringLiteral("无法显示 %1：图片已损坏或格式不受支持").arg(QFileInfo(cut).fileName());
  EXPECT_TRUE(awaitCondition([&] { return page.canvasText() == why; }, "the cut photo's reason", 20000))
      << page.canvasText().toStdString();
  // No scale over the reason: it was the last photo's.
  auto* zoom = page.findChild<QLabel*>(QStringLiteral("faceRestorationZoom"));
  ASSERT_NE(zoom, nullptr);
  EXPECT_FALSE(zoom->isVisible());
  testing_support::saveScreenshot(&page, QStringLiteral("face_restoration/bad_folder_cut_photo_selected"));
  page.selectPhoto(0);
  EXPECT_TRUE(awaitCondition([&] { return page.canvasText().isEmpty() && !page.preview().isNull(); }, "a good photo again", 20000));
  EXPECT_TRUE(zoom->isVisible());
  const QString out = tmp.filePath(QStringLiteral("交付"));
  page.startExportInto(out);
  ASSERT_TRUE(awaitCondition([&] { return page.status() == FaceRestorationPage::Status::done; }, "the export", 240000));
  const QStringList files = written(out + QStringLiteral("/超清结果"));
  EXPECT_EQ(files.size(), goodCount());
  for (const QString& cut : folder_.of(Kind::truncated)) EXPECT_FALSE(files.contains(QFileInfo(cut).fileName()));
  expectDoneNotice(&page, QStringLiteral("完成超清完成：成功 %1 张，失败 10 张\n失败的照片：").arg(goodCount()));
  QTest::qWait(600);  // the bars fade in
  testing_support::saveScreenshot(&page, QStringLiteral("face_restoration/bad_folder_done"));
}

TEST_F(PhotoPagesBadFolder, SuperResolutionWritesTheGoodPhotosAndNamesTheRest) {
  SuperResolutionPage page(nullptr, nullptr, &engine_);
  openAndImport(page);
  if (HasFatalFailure()) return;
  expectCutTilesMarked([&](int i) { return page.grid()->cell(i); });
  if (HasFatalFailure()) return;
  page.grid()->ensureWidgetVisible(page.grid()->cell(int(taken_.indexOf(folder_.of(Kind::truncated).first()))));
  testing_support::saveScreenshot(&page, QStringLiteral("super_resolution/bad_folder_cut_cells"));
  const QString out = tmp.filePath(QStringLiteral("交付"));
  page.selectDesPathInto(out);
  page.start();
  ASSERT_TRUE(awaitCondition([&] { return page.status() == SuperResolutionPage::Status::done; }, "the run", 240000));
  const QStringList files = written(out + QStringLiteral("/超分结果"));
  EXPECT_EQ(files.size(), goodCount());
  for (const QString& cut : folder_.of(Kind::truncated)) EXPECT_FALSE(files.contains(QFileInfo(cut).fileName()));
  const QString good = taken_.first();
  EXPECT_EQ(QImageReader(out + QStringLiteral("/超分结果/") + QFileInfo(good).fileName()).size(),
            QImageReader(good).size() * 2);
  expectDoneNotice(&page, QStringLiteral("完成超分完成：成功 %1 张，失败 10 张\n失败的照片：").arg(goodCount()));
  QTest::qWait(600);
  testing_support::saveScreenshot(&page, QStringLiteral("super_resolution/bad_folder_done"));
}

}  // namespace
}  // namespace zv
