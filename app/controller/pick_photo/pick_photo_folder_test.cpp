#include "controller/pick_photo/pick_photo_controller.h"

#include <gtest/gtest.h>

#include <QFile>

#include "pick/pick_controller_fixture.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::writePickJpeg;

class PickFolder : public testing_support::PickControllerFixture {};

TEST_F(PickFolder, FirstScanStoresTwentyPhotosInSubfoldersAndTheWatchFollowsTheFolder) {
  for (int i = 1; i <= 20; ++i) {
    writePickJpeg(photoPath(QStringLiteral("%1/IMG_%2.jpg").arg(i % 3 ? "day1" : "day2/raw").arg(i)), 60 + i, 40, i);
  }
  writePickJpeg(photoPath(".zorvik_cache/9/IMG_1.jpg"));
  QFile(photoPath("notes.txt")).open(QIODevice::WriteOnly);
  int imported = 0;
  const auto handle = bus().on(events::kPpImagesImported, [&](const std::any&) { ++imported; });

  PickPhotoController& c = open(makeProject());
  bus().off(events::kPpImagesImported, handle);
  EXPECT_EQ(imported, 1);
  ASSERT_EQ(c.photoList().size(), 20);
  EXPECT_EQ(c.totalCount(), 20);
  EXPECT_FALSE(c.isLoading());
  EXPECT_EQ(c.photoList().first()->name, "IMG_1.jpg");
  EXPECT_EQ(c.photoList()[1]->name, "IMG_2.jpg") << "natural order of names";
  EXPECT_EQ(c.photoList().last()->name, "IMG_20.jpg");
  EXPECT_EQ(c.photoList()[4]->size, QSizeF(65, 40));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 20);
  EXPECT_EQ(value("SELECT COUNT(DISTINCT created_at) FROM pp_images").toInt(), 1) << "one batch, one time";
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), 20);

  // A copied file joins once its writer closed it, not when it was created.
  QFile copy(photoPath("day2/new.jpg"));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  QFile source(photoPath("day1/IMG_1.jpg"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  copy.write(bytes.left(100));
  copy.flush();
  testing_support::processPendingEvents(20);
  EXPECT_EQ(c.photoList().size(), 20);
  copy.write(bytes.mid(100));
  copy.close();
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 21; }));
  EXPECT_EQ(c.totalCount(), 21);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE name = 'new.jpg'").toInt(), 1);
  EXPECT_EQ(value("SELECT width FROM pp_images WHERE name = 'new.jpg'").toInt(), 61);

  // The retouch cache and rewritten files add nothing; a deleted file goes with its row.
  writePickJpeg(photoPath(".zorvik_cache/9/IMG_2.jpg"));
  writePickJpeg(photoPath("day1/.preview/IMG_3.jpg"));
  writePickJpeg(photoPath("day1/IMG_1.jpg"), 10, 10);
  ASSERT_TRUE(QFile::remove(photoPath("day1/IMG_2.jpg")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 20; }));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE name = 'IMG_2.jpg'").toInt(), 0);
  EXPECT_EQ(c.totalCount(), 20);

  // A folder moved in brings its photos; one moved out takes them.
  writePickJpeg(tempPath("outside/a.jpg"));
  writePickJpeg(tempPath("outside/b.jpg"));
  ASSERT_TRUE(QDir().rename(tempPath("outside"), photoPath("moved")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 22; }));
  ASSERT_TRUE(QDir().rename(photoPath("day2"), tempPath("day2")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 15; })) << c.photoList().size();
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 15);

  // Closed: the watch stops.
  c.onClose();
  writePickJpeg(photoPath("late.jpg"));
  testing_support::processPendingEvents(20);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 15);
}

TEST_F(PickFolder, APhotoWhoseSizeCannotBeReadStaysUnknownAndIsMeasuredOnTheNextOpen) {
  writePickJpeg(photoPath("a.jpg"), 80, 60);
  writePickJpeg(photoPath("b.jpg"), 30, 20);
  unreadable.insert("b.jpg");
  const PpProject project = makeProject();
  PickPhotoController& c = open(project);
  ASSERT_EQ(c.photoList().size(), 2);
  EXPECT_EQ(c.photoList()[1]->size, QSizeF(500, 500)) << "shown at the stand-in size";
  EXPECT_FALSE(c.photoList()[1]->sizeMeasured) << "its info strip shows no dimensions";
  EXPECT_TRUE(c.photoList()[0]->sizeMeasured);
  EXPECT_EQ(rows("SELECT width, height FROM pp_images WHERE name = 'b.jpg'").first(),
            (QVariantMap{{"width", 0}, {"height", 0}}));

  unreadable.clear();
  measured = 0;
  PickPhotoController& again = open(project);
  ASSERT_TRUE(waitFor([&] { return again.photoList()[1]->size == QSizeF(30, 20); }));
  EXPECT_TRUE(again.photoList()[1]->sizeMeasured);
  EXPECT_EQ(rows("SELECT width, height FROM pp_images WHERE name = 'b.jpg'").first(),
            (QVariantMap{{"width", 30}, {"height", 20}}));
  EXPECT_EQ(measured, 1) << "only the unknown one is measured again";
}

TEST_F(PickFolder, PassModeAndPickOnlyFilesShapeTheScanAndAReopenDoesNotScanAgain) {
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.jpg"}) writePickJpeg(photoPath(name));
  const PpProject project = makeProject();
  insert("pp_project_settings", {{"project_id", project.id}, {"is_pass_mode", 1}, {"pick_mode", 0}});
  PickPhotoController& c = open(project, QSet<QString>{photoPath("a.jpg"), photoPath("c.png")});
  EXPECT_EQ(names(), (QStringList{"a.jpg", "c.png"}));
  EXPECT_EQ(c.condition(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE status = 1").toInt(), 2);
  EXPECT_EQ(project.pickPhase, 0);
  EXPECT_EQ(c.project().pickPhase, 1) << "every photo starts picked: the pick is under way";

  writePickJpeg(photoPath("e.jpg"));
  writePickJpeg(photoPath("d.jpg"), 20, 20);
  testing_support::processPendingEvents(20);
  c.onClose();
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 2) << "files outside the drop are not the project's";

  PickPhotoController& reopened = open(project);
  EXPECT_EQ(reopened.photoList().size(), 2) << "the folder is scanned only while the project has no rows";
}

TEST_F(PickFolder, AnEmptyFolderEndsLoadingAndStillAnnouncesTheImport) {
  int imported = 0;
  const auto handle = bus().on(events::kPpImagesImported, [&](const std::any&) { ++imported; });
  PickPhotoController& c = open(makeProject());
  bus().off(events::kPpImagesImported, handle);
  EXPECT_TRUE(c.photoList().isEmpty());
  EXPECT_FALSE(c.isLoading());
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), 0);
  EXPECT_GT(value("SELECT updated_at FROM pp_projects").toLongLong(), 1) << "statistics written";
}

TEST_F(PickFolder, ADropImportsOnlyNewExistingFilesOnce) {
  writePickJpeg(photoPath("a.jpg"));
  PickPhotoController& c = open(makeProject());
  const QString fresh = writePickJpeg(tempPath("drop/new.jpg"), 33, 22);
  tracked.clear();
  EXPECT_TRUE(testing_support::awaitFuture(c.importDroppedPaths({photoPath("a.jpg"), fresh, fresh, tempPath("drop/missing.jpg")}).future()));
  EXPECT_EQ(names(), (QStringList{"a.jpg", "new.jpg"}));
  EXPECT_EQ(tracked, (QList<QPair<QString, int>>{{"pick_photo_task_start", 4}, {"pick_photo_import_finish", 1}}));
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), 2);
  EXPECT_FALSE(c.isImporting());

  tracked.clear();
  EXPECT_TRUE(testing_support::awaitFuture(c.importDroppedPaths({fresh}).future()));
  EXPECT_EQ(notices.last(), QStringLiteral("没有可导入的新照片"));
  EXPECT_EQ(tracked.size(), 1) << "only the start";
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 2);
}

}  // namespace
}  // namespace zv
