// The import entry points of a group-photo project with the real engine and
// its stand-in models; the screen's dialog and info bars are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "bad_photo_folder.h"
#include "controller/optimal_group_photo/ogp_uncluster_controller.h"
#include "service/native/face_cluster_service.h"
#include "service/native/image_operations.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/import/ogp_image_import_service.h"
#include "ogp_import_engine.h"
#include "user_rights_held.h"
#include "utils/event_bus.h"

namespace zv::ogp {
namespace {

using testing_engine::await;
using Kind = OgpImageImportOutcome::Kind;

class OgpUnclusterImport : public testing_engine::OgpImportProjectFixture {
 protected:
  void SetUp() override {
    OgpImportProjectFixture::SetUp();
    createProject(false);
    controller_ = std::make_unique<OgpUnclusterController>(project_, OgpImportEngines{}, &db());
    OgpImportUiHooks ui;
    ui.openImportDialog = [this](OgpImportProgressController*, std::function<void()> onCancel) {
      ++dialogsOpened_;
      cancel_ = std::move(onCancel);
      return std::optional<OgpImportDialogHandle>(
          OgpImportDialogHandle{QtFuture::makeReadyFuture(), [this] { ++dialogsClosed_; }});
    };
    ui.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    controller_->setUiHooks(ui);
    handle_ = bus().on(events::kOgpImagesImported, [this](const std::any& p) { imported_ << std::any_cast<qint64>(p); });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kOgpImagesImported), handle_);
    controller_.reset();
    OgpDbFixture::TearDown();
  }
  QString photo(const QString& dir, int i) {
    return testing_engine::writeGroupPhoto(dir, QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0')), i % 8);
  }
  void drop(const QStringList& paths) { ASSERT_TRUE(testing_support::awaitFuture(controller_->importFromDroppedImagePaths(paths), 120000)); }

  std::unique_ptr<OgpUnclusterController> controller_;
  int dialogsOpened_ = 0, dialogsClosed_ = 0;
  std::function<void()> cancel_;
  QList<OgpNotice> notices_;
  QList<qint64> imported_;
  EventBus::Handle handle_ = 0;
};

TEST_F(OgpUnclusterImport, TenPhotosOfWhichThreeAreKnownImportSevenAndSayItOnce) {
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << photo(photos_.path(), i);
  drop(ten.mid(0, 3));
  EXPECT_TRUE(notices_.isEmpty());
  imported_.clear();
  drop(ten);
  ASSERT_TRUE(controller_->lastOutcome());
  EXPECT_EQ(controller_->lastOutcome()->kind, Kind::success);
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0], (OgpNotice{OgpNotice::Severity::info, QStringLiteral("提示"),
                                    QStringLiteral("3 张照片已重复，成功导入 7 张照片")}));
  EXPECT_EQ(imported_, QList<qint64>{controller_->project().id});
  EXPECT_EQ(dialogsOpened_, 2);
  EXPECT_EQ(dialogsClosed_, 2);
  // All known again: the dialog opens and closes, no event.
  drop(ten.mid(0, 2));
  EXPECT_EQ(notices_.last().text, QStringLiteral("2 张照片已重复"));
  EXPECT_EQ(imported_.size(), 1);
}

TEST_F(OgpUnclusterImport, ABurstWithACutJpegAndATextFileNamesBothAndKeepsThemOut) {
  QStringList burst;
  for (int i = 0; i < 3; ++i) burst << photo(photos_.path(), i);
  // A card read that stopped half way, and a note saved under a photo's name.
  const QString cut = photo(photos_.path(), 5);
  {
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 3));
  }
  const QString text = QDir(photos_.path()).filePath(QStringLiteral("备注.jpg"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("客户要求：全部精修\n");
  }
  drop(burst + QStringList{cut, text});
  ASSERT_TRUE(controller_->lastOutcome());
  ASSERT_EQ(controller_->lastOutcome()->kind, Kind::success);
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::warning);
  EXPECT_EQ(notices_[0].title, QStringLiteral("成功导入3张照片，2张无法读取"));
  // Each with why, as the file itself tells, in the list it opens.
  EXPECT_EQ(notices_[0].details, (QStringList{QStringLiteral("IMG_05.jpg（图片已损坏或格式不受支持）"),
                                              QStringLiteral("备注.jpg（不是可识别的图片）")}));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_images WHERE project_id = ?"), {project_.id}).toInt(), 3);
  EXPECT_EQ(imported_.size(), 1);
}

// The engine's own workers keep the rights of the thread that started
// them, and they start with the engine's first call and live as long as
// the process: this suite holds the user's rights before that call, so
// that in a process of its own the engine may not read the locked photos
// either.
class OgpUnclusterBadFolder : public OgpUnclusterImport {
 protected:
  static void SetUpTestSuite() {
    rights_ = new testing_support::UserRightsHeld;
    OgpUnclusterImport::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    delete rights_;
    rights_ = nullptr;
  }
  // Whether the engine's workers read a file the user may not: they were
  // started before the rights were held, by an earlier test of the process.
  static bool engineReadsLocked(const QString& lockedPhoto) {
    try {
      (void)await(getImageDimensions(lockedPhoto));
      return true;
    } catch (...) {
      return false;
    }
  }
  static testing_support::UserRightsHeld* rights_;
};
testing_support::UserRightsHeld* OgpUnclusterBadFolder::rights_ = nullptr;

// The shoot folder with ten of each bad kind, dropped whole: only the whole
// photos join the project, every other file is named with why. Where the
// engine's workers still read as the superuser, the locked photos are left
// out of the check (the other imports' tests hold them).
TEST_F(OgpUnclusterBadFolder, ABadFolderTakesTheWholePhotosAndNamesEveryOtherFile) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(QDir(photos_.path()).filePath(QStringLiteral("客片")), [](int i) {
    return testing_support::groupPhotoImage(i % 8);
  }));
  const testing_support::UserRightsHeld rights;
  const QStringList locked = folder.of(testing_support::BadPhotoFolder::Kind::locked);
  const bool lockedLeftOut = engineReadsLocked(locked.first());
  drop(folder.all());
  const auto unlocked = [&](QStringList list) {
    if (!lockedLeftOut) return list;
    list.removeIf([&](const QString& s) {
      return std::any_of(locked.begin(), locked.end(), [&](const QString& p) {
        return s == p || s.startsWith(QFileInfo(p).fileName() + QStringLiteral("（"));
      });
    });
    return list;
  };
  ASSERT_TRUE(controller_->lastOutcome());
  ASSERT_EQ(controller_->lastOutcome()->kind, Kind::success);
  ASSERT_EQ(notices_.size(), 1);
  const QStringList named = unlocked(folder.refused(true));
  EXPECT_EQ(unlocked(notices_[0].details), named);
  const QStringList stored = sql([this](SqliteConnection& c) {
    QStringList paths;
    for (const QVariantMap& r : c.query(QStringLiteral("SELECT path FROM ogp_images WHERE project_id = ? ORDER BY path"),
                                        {project_.id}))
      paths << r["path"].toString();
    return paths;
  });
  EXPECT_EQ(unlocked(stored), unlocked(folder.whole(true)));
  // Only what joined is counted.
  EXPECT_EQ(notices_[0].title,
            QStringLiteral("成功导入%1张照片，%2张无法读取").arg(stored.size()).arg(notices_[0].details.size()));
  if (lockedLeftOut) std::cout << "the engine's workers read as the superuser: the locked photos were not checked\n";
}

TEST_F(OgpUnclusterImport, AnImportThatThrowsIsToldAsAnErrorBar) {
  drop({photo(photos_.path(), 0), photo(photos_.path(), 1)});
  ASSERT_TRUE(notices_.isEmpty());
  imported_.clear();
  // A database the transaction cannot write to the end.
  exec(QStringLiteral("DROP TABLE ogp_baked_faces"));
  drop({photo(photos_.path(), 2)});
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::error);
  EXPECT_EQ(notices_[0].title, QStringLiteral("导入失败"));
  EXPECT_FALSE(notices_[0].text.isEmpty());
  EXPECT_EQ(dialogsClosed_, dialogsOpened_);
  EXPECT_TRUE(imported_.isEmpty());
}

TEST_F(OgpUnclusterImport, AFolderSkipsHiddenFoldersAndSystemEntriesAndAnEmptyDropShowsNothing) {
  QDir root(photos_.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("sub/deeper")) && root.mkpath(QStringLiteral(".hidden")));
  photo(root.filePath(QStringLiteral("sub")), 0);
  photo(root.filePath(QStringLiteral("sub/deeper")), 1);
  photo(root.filePath(QStringLiteral(".hidden")), 2);
  for (const char* name : {"Thumbs.DB", "DESKTOP.ini"}) {
    QFile f(root.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString folder = photos_.path();
  controller_->setPickHooks({{}, [folder] { return QtFuture::makeReadyFuture(folder); }});
  ASSERT_TRUE(testing_support::awaitFuture(controller_->selectFolder(), 120000));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_images")).toInt(), 2);
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_images WHERE path LIKE '%.hidden%'")).toInt(), 0);

  // A photo of a hidden name (the page's expansion of a drop judges the
  // folders), an empty drop, an empty folder: no dialog.
  const int opened = dialogsOpened_;
  ASSERT_TRUE(QFile::copy(root.filePath(QStringLiteral(".hidden/IMG_02.jpg")), root.filePath(QStringLiteral(".IMG_02.jpg"))));
  drop({root.filePath(QStringLiteral(".IMG_02.jpg"))});
  drop({});
  controller_->setPickHooks({{}, [folder] { return QtFuture::makeReadyFuture(folder + QStringLiteral("/.hidden/none")); }});
  ASSERT_TRUE(testing_support::awaitFuture(controller_->selectFolder()));
  EXPECT_EQ(dialogsOpened_, opened);
}

TEST_F(OgpUnclusterImport, TheDialogsCancelStopsTheImportAndLeavesTheProjectUnchanged) {
  QStringList many;
  for (int i = 0; i < 16; ++i) many << photo(photos_.path(), i);
  OgpImportUiHooks ui;
  ui.openImportDialog = [this](OgpImportProgressController* progress, std::function<void()> onCancel) {
    ++dialogsOpened_;
    // The photographer confirms the cancel once the first photo is done.
    QObject::connect(progress, &OgpImportProgressController::changed, progress, [progress, onCancel] {
      if (progress->completedCount() == 1 && !progress->cancelRequested()) onCancel();
    });
    return std::optional<OgpImportDialogHandle>(OgpImportDialogHandle{QtFuture::makeReadyFuture(), [this] { ++dialogsClosed_; }});
  };
  ui.showNotice = [this](const OgpNotice& n) { notices_ << n; };
  controller_->setUiHooks(ui);
  drop(many);
  ASSERT_TRUE(controller_->lastOutcome());
  EXPECT_EQ(controller_->lastOutcome()->kind, Kind::cancelled);
  EXPECT_EQ(dialogsClosed_, 1);  // by the cancel, not again by the runner
  EXPECT_TRUE(notices_.isEmpty());
  EXPECT_TRUE(imported_.isEmpty());
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_images")).toInt(), 0);
}

TEST_F(OgpUnclusterImport, ADialogNeverDrawnDoesNotHoldTheImportBack) {
  QPromise<void> neverDrawn;
  neverDrawn.start();
  int closed = 0;
  OgpImportUiHooks ui;
  ui.openImportDialog = [&](OgpImportProgressController*, std::function<void()>) {
    return std::optional<OgpImportDialogHandle>(OgpImportDialogHandle{neverDrawn.future(), [&] { ++closed; }});
  };
  OptimalGroupPhotoService engine;
  FaceClusterService faces;
  OgpImageImportService service(project_.id, db(), engine, faces);
  // Nothing new to import: the run ends without the engine.
  const std::optional<OgpImageImportOutcome> outcome =
      testing_support::awaitResult(ogpRunImportWithDialog(ui, {}, {}, &service, 50));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::cancelled);
  EXPECT_EQ(closed, 1);
  // Without a window for the dialog nothing runs.
  ui.openImportDialog = [](OgpImportProgressController*, std::function<void()>) {
    return std::optional<OgpImportDialogHandle>();
  };
  EXPECT_FALSE(testing_support::awaitResult(ogpRunImportWithDialog(ui, {}, {}, &service)));
}

TEST(OgpImportNotice, OutcomesGetTheirInfoBar) {
  using S = OgpNotice::Severity;
  const QString t = QStringLiteral("提示");
  EXPECT_EQ(ogpImportOutcomeNotice(OgpImageImportOutcome::success(4, 0)), std::nullopt);
  EXPECT_EQ(ogpImportOutcomeNotice(OgpImageImportOutcome::cancelled(0)), std::nullopt);
  EXPECT_EQ(ogpImportOutcomeNotice(OgpImageImportOutcome::cancelled(5)),
            (OgpNotice{S::info, t, QStringLiteral("5 张照片已重复")}));
  EXPECT_EQ(ogpImportOutcomeNotice(OgpImageImportOutcome::success(0, 2)),
            (OgpNotice{S::info, t, QStringLiteral("2 张照片已重复")}));
  EXPECT_EQ(ogpImportOutcomeNotice(OgpImageImportOutcome::failed(QStringLiteral("项目不存在"), 1)),
            (OgpNotice{S::warning, t, QStringLiteral("项目不存在")}));
  // Unreadable photos are counted in the title and listed behind "查看详情",
  // however many; the notice stays.
  QStringList bad;
  for (int i = 1; i <= 12; ++i) bad << QStringLiteral("坏%1.jpg（文件为空）").arg(i);
  for (const int duplicates : {0, 1}) {
    SCOPED_TRACE(duplicates);
    const auto told = ogpImportOutcomeNotice(OgpImageImportOutcome::success(4, duplicates, bad));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->severity, S::warning);
    EXPECT_EQ(told->title, QStringLiteral("成功导入4张照片，12张无法读取"));
    EXPECT_EQ(told->text, (duplicates ? QStringLiteral("1 张照片已重复，") : QString()) +
                              QStringLiteral("文件损坏或不是照片，已跳过"));
    EXPECT_EQ(told->details, bad);
    EXPECT_LT(told->durationMs, 0);
  }
}

}  // namespace
}  // namespace zv::ogp
