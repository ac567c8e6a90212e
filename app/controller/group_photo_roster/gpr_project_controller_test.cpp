#include "controller/group_photo_roster/gpr_project_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

#include "database/gpr_db_fixture.h"
#include "roster/gpr_stand_in_engine.h"
#include "utils/event_bus.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class GprProjectControllerTest : public testing_support::GprDbFixture {};

TEST_F(GprProjectControllerTest, StartsEmptyOnTheDatabaseItIsGiven) {
  GprProjectController controller(&db());
  EXPECT_TRUE(controller.projects().isEmpty());
  EXPECT_FALSE(controller.isLoading());
  EXPECT_TRUE(controller.projectCovers().isEmpty());

  // Both repositories work on that database.
  const qint64 id = awaitResult(controller.projectRepository().createProject(QStringLiteral("班")));
  awaitResult(controller.storeRepository().insertIdImage(id, QStringLiteral("甲"), QString(), {}, {}, {}));
  // Read back with SQL on the fixture's own database, which shows that the controller did not fall
  // back to the process-wide one.
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image WHERE project_id = ?", {id}).toInt(), 1);
  QDir(AppPaths::getGprProjectPathById(id)).removeRecursively();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Shared setup for the list tests: projects with or without a photo, and a thumbnail maker that
// counts its calls.
class GprProjectListTest : public testing_support::GprDbFixture {
 protected:
  void TearDown() override {
    // The folders lie outside the database, so they are removed here by the ids noted in made_,
    // before the base fixture is torn down.
    for (qint64 id : made_) QDir(AppPaths::getGprProjectPathById(id)).removeRecursively();
    GprDbFixture::TearDown();
  }
  // Creates the project and, if asked, saves a plain 640 by 480 JPEG in its folder and records it
  // as the group photo.
  qint64 rosterWithPhoto(const QString& name, bool withPhoto) {
    const qint64 id = awaitResult(GprProjectRepository(db()).createProject(name));
    made_ << id;
    if (withPhoto) {
      const QString photo = QDir(AppPaths::getGprProjectPathById(id)).filePath("group_photo.jpg");
      QImage img(640, 480, QImage::Format_RGB32);
      img.fill(QColor(200, 30, 30));
      EXPECT_TRUE(img.save(photo, "JPEG"));
      testing_support::settle(GprStoreRepository(db()).setGroupImage(id, photo, 640, 480));
    }
    return id;
  }
  // Returns a ready future with fixed bytes, so no engine is needed. The count tells a newly made
  // cover from a reused one.
  GprCoverThumbnailMaker countingMaker() {
    return [this](const QString&) {
      ++thumbnails_;
      return QtFuture::makeReadyFuture(QByteArray("\xFF\xD8 cover", 8));
    };
  }
  QList<qint64> made_;
  int thumbnails_ = 0;
};

TEST_F(GprProjectListTest, ListsNewestFirstWithCoversAndFollowsUpdatesUntilClosed) {
  const qint64 bare = rosterWithPhoto("无合影", false);
  // Two projects made in quick succession could carry nearly the same time; setting this one to 1
  // makes it clearly the older.
  exec("UPDATE gpr_projects SET created_at = 1 WHERE id = ?", {bare});
  const qint64 photo = rosterWithPhoto("有合影", true);
  GprProjectController controller(&db(), nullptr, countingMaker());
  // The spy is connected before onInit, so the end of the first pass cannot be missed.
  QSignalSpy covers(&controller, &GprProjectController::coversLoaded);
  controller.onInit();
  ASSERT_TRUE(covers.wait(10000));
  ASSERT_EQ(controller.projects().size(), 2);
  EXPECT_EQ(controller.projects()[0].id, photo);
  EXPECT_FALSE(controller.isLoading());
  // The entry must exist and be empty: looked up and found to have no cover, as opposed to not
  // looked up yet.
  ASSERT_TRUE(controller.projectCovers().contains(bare));
  EXPECT_FALSE(controller.projectCovers().value(bare).has_value());
  const std::optional<QString> cover = controller.projectCovers().value(photo);
  ASSERT_TRUE(cover);
  EXPECT_TRUE(QFileInfo(*cover).fileName().startsWith("list_cover_"));
  // Two projects but one call, since the project without a photo does not reach the maker.
  EXPECT_EQ(thumbnails_, 1);

  // An update reloads; the unchanged photo's cover is not made again.
  const qint64 third = rosterWithPhoto("第三个", false);
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), third);
  ASSERT_TRUE(covers.wait(10000));
  EXPECT_EQ(controller.projects().size(), 3);
  // Still 1 after a second full pass, so the existing cover file was used again.
  EXPECT_EQ(thumbnails_, 1);

  controller.onClose();
  rosterWithPhoto("第四个", false);
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), third);
  // Here the wait is expected to run out: after onClose the event must start no load. The 300 ms
  // are spent in full on each passing run.
  EXPECT_FALSE(covers.wait(300));
  // The database holds four projects by now, and the list keeps the three it last loaded.
  EXPECT_EQ(controller.projects().size(), 3);
}

class GprListCoverOnEngine : public GprProjectListTest {
 protected:
  // Runs once for the suite, before its first test, so the engine is loaded only once.
  static void SetUpTestSuite() { testing_support::loadGprStandInEngine(); }
};

TEST_F(GprListCoverOnEngine, TheEngineCoverIsA400By225JpegAtQuality85) {
  const qint64 id = rosterWithPhoto("封面", true);
  // No maker is passed, so the controller uses its default, which goes through the engine.
  GprProjectController controller(&db());
  QSignalSpy covers(&controller, &GprProjectController::coversLoaded);
  controller.loadProjects();
  ASSERT_TRUE(covers.wait(30000));
  const std::optional<QString> cover = controller.projectCovers().value(id);
  ASSERT_TRUE(cover);
  QProcess identify;
  // Needs ImageMagick's identify program on the path. The format asks for type, width, height and
  // quality, which gives the single line compared below.
  identify.start("identify", {"-format", "%m %w %h %Q", *cover});
  ASSERT_TRUE(identify.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), "JPEG 400 225 85");
}

}  // namespace
}  // namespace zv
