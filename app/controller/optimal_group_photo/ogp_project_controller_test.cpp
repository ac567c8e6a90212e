/*
 * Runs the group-photo project list against a test database holding two projects, one shown by its
 * photos and one by its clustered faces. Avatar crops come from a callback in the services, so a
 * test can answer at once or hold the answer back. Cover loading goes on after the list itself is
 * loaded, so the tests wait for coverLoad or poll before they look at the card maps. Other tests
 * change rows directly and send bus events to see when the list follows.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QPromise>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_project_controller.h"
#include "database/ogp_db_fixture.h"
#include "utils/app_paths.h"

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

class OgpProjectList : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    AppPaths::ensureOgpProjectsRootExists();
    plain = addProject("plain");
    // Fixed creation times make the order certain: clustered with 2 is newer than plain with 1 and
    // comes first.
    exec("UPDATE ogp_projects SET created_at = 1 WHERE id = ?", {plain});
    // Eleven photos are more than a card shows, so the limit of nine can be seen.
    for (int i = 1; i <= 11; ++i) addImage(plain, QStringLiteral("/p/IMG_%1.jpg").arg(i));
    clustered = addProject("clustered");
    exec("UPDATE ogp_projects SET created_at = 2, is_clustered = 1 WHERE id = ?", {clustered});
    const qint64 image = addImage(clustered, "/c/a.jpg");
    const qint64 person = addCluster(clustered);
    const qint64 face = addFace(image, person);
    exec("UPDATE ogp_clusters SET representative_face_id = ?", {face});
    services.database = &db();
    // Answers at once with one file name per face and notes the project path, so a test can tell
    // which cards asked for avatars.
    services.resolveCoverAvatars = [this](const QList<fc::FaceModel>& faces, const QString& path) {
      avatarCalls << path;
      QList<std::optional<QString>> files;
      for (const fc::FaceModel& f : faces) files << QStringLiteral("f%1.jpg").arg(f.id);
      return QtFuture::makeReadyFuture(files);
    };
  }
  bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // A controller that releases itself at the end of the test, once the work
  // it started (cover loads, event refreshes) is done.
  OgpProjectController* makeController() {
    controller = new OgpProjectController(services);
    return controller;
  }
  void TearDown() override {
    if (controller) {
      // The controller deletes itself only when its work has ended, so the test waits for the
      // guarded pointer to turn null before the database under it goes away.
      controller->release();
      EXPECT_TRUE(waitFor([&] { return controller.isNull(); }));
    }
    OgpDbFixture::TearDown();
  }
  QPointer<OgpProjectController> controller;

  qint64 plain = 0, clustered = 0;
  QStringList avatarCalls;
  OgpProjectListServices services;
};

TEST_F(OgpProjectList, LoadsNewestFirstWithPhotosOrFacesPerCard) {
  // The local reference hides the fixture's pointer of the same name; TearDown still releases the
  // object through that pointer.
  OgpProjectController& controller = *makeController();
  ASSERT_TRUE(awaitFuture(controller.loadProjects()));
  EXPECT_FALSE(controller.isLoading());
  ASSERT_EQ(controller.projects().size(), 2);
  EXPECT_EQ(controller.projects()[0].id, clustered);
  ASSERT_TRUE(awaitFuture(controller.coverLoad()));
  ASSERT_EQ(controller.projectImages().value(plain).size(), 9);
  EXPECT_TRUE(controller.projectImages().value(plain).first().path.endsWith("IMG_1.jpg"));
  // A clustered project's card is filled with faces instead of photos, so it has no entry here at
  // all.
  EXPECT_FALSE(controller.projectImages().contains(clustered));
  ASSERT_EQ(controller.projectFaces().value(clustered).size(), 1);
  EXPECT_EQ(controller.projectAvatars().value(clustered).size(), 1);
  EXPECT_EQ(avatarCalls, QStringList({AppPaths::getOgpProjectPathById(clustered)}));
}

TEST_F(OgpProjectList, EventsRecountAndReloadTheCardAndStopAfterClose) {
  OgpProjectController& controller = *makeController();
  controller.onInit();
  ASSERT_TRUE(waitFor([&] { return controller.projectImages().contains(plain); }));
  // The pattern matches IMG_1, IMG_10 and IMG_11, so 3 of the 11 photos go and 8 remain.
  exec("UPDATE ogp_images SET is_deleted = 1 WHERE project_id = ? AND path LIKE '%IMG_1%'", {plain});
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), plain);
  ASSERT_TRUE(waitFor([&] { return controller.projects()[1].imageCount == 8; }));
  ASSERT_TRUE(waitFor([&] { return controller.projectImages().value(plain).size() == 8; }));
  // An unknown project on the cover event only logs.
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectCoverUpdated), qint64(999));
  controller.onClose();
  exec("UPDATE ogp_images SET is_deleted = 1 WHERE project_id = ?", {plain});
  bus().emitEvent(QString::fromLatin1(events::kOgpImagesDeleted), plain);
  // Nothing signals that an event was ignored, so the test gives a wrong reaction some time to
  // appear.
  QTest::qWait(100);
  // The database now has no photos left for this project; the old 8 shows that the closed
  // controller did not count again.
  EXPECT_EQ(controller.projects()[1].imageCount, 8);
}

// A card still loading when its project is deleted adds nothing afterwards.
TEST_F(OgpProjectList, ACardThatEndsLoadingAfterItsProjectWasDeletedIsDropped) {
  // Shared by the test and the callback: the callback hands out the unfinished future, and the
  // test finishes it after the deletion.
  auto avatars = std::make_shared<QPromise<QList<std::optional<QString>>>>();
  services.resolveCoverAvatars = [avatars](const QList<fc::FaceModel>&, const QString&) {
    avatars->start();
    return avatars->future();
  };
  OgpProjectController& controller = *makeController();
  ASSERT_TRUE(awaitFuture(controller.loadProjects()));
  // Only a started promise proves that the card is in the middle of loading; deleting earlier
  // would not test the late answer.
  ASSERT_TRUE(waitFor([&] { return avatars->future().isStarted(); }));
  ASSERT_TRUE(awaitFuture(controller.deleteProject(clustered)));
  avatars->addResult(QList<std::optional<QString>>{QStringLiteral("f1.jpg")});
  avatars->finish();
  ASSERT_TRUE(awaitFuture(controller.coverLoad()));
  EXPECT_FALSE(controller.projectFaces().contains(clustered));
  EXPECT_FALSE(controller.projectAvatars().contains(clustered));
  EXPECT_TRUE(controller.projectImages().contains(plain));
}

TEST_F(OgpProjectList, CreateRenameAndDeleteKeepTheListAndMaps) {
  OgpProjectController& controller = *makeController();
  ASSERT_TRUE(awaitFuture(controller.loadProjects()));
  ASSERT_TRUE(awaitFuture(controller.coverLoad()));
  const std::optional<OgpProject> created = awaitResult(controller.createProject("新合影", true));
  ASSERT_TRUE(created);
  EXPECT_EQ(controller.projects().first().id, created->id);
  ASSERT_TRUE(awaitFuture(controller.renameProject(created->id, "改名")));
  EXPECT_EQ(controller.projects().first().name, "改名");
  ASSERT_TRUE(awaitFuture(controller.deleteProject(clustered)));
  EXPECT_FALSE(controller.projectFaces().contains(clustered));
  EXPECT_FALSE(controller.projectAvatars().contains(clustered));
  // Two at the start, one created and one deleted.
  EXPECT_EQ(controller.projects().size(), 2);
}

}  // namespace
}  // namespace zv::ogp
