/*
 * Drives the scene editor's controller against the test database through opening, renaming,
 * merging, copying and reloading. The tests seed photos with split(), get a loaded controller from
 * editor(), and wait for one operation at a time with awaitFuture. The outcome is then read from
 * three sides: the controller's own state, rows fetched by SQL, and the notices and rename events
 * the fixture has recorded. split() has to run before editor() wherever scenes are expected, since
 * the controller reads its rows at load.
 */
#include "controller/face_cluster/fc_scene_editor_controller.h"
#include "data/face_cluster/scene_repository.h"
#include "database/fc_db_fixture.h"
#include "utils/event_bus.h"

#include <QVariantMap>

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;

class SceneEditorTest : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    FcDbFixture::SetUp();
    project = addProject();
    listener_ = bus().on(QString::fromLatin1(events::kFcSceneClusterRenamed), [this](const std::any& p) {
      // The pointer form of any_cast gives null for a payload of another type, so such an event is
      // ignored instead of throwing.
      if (const QVariantMap* m = std::any_cast<QVariantMap>(&p))
        renamed << qMakePair(m->value("sceneClusterId").toLongLong(), m->value("newName").toString());
    });
  }
  void TearDown() override {
    // The listener captures this fixture; left on the bus, it would write into a destroyed object
    // at the next rename.
    bus().off(QString::fromLatin1(events::kFcSceneClusterRenamed), listener_);
    FcDbFixture::TearDown();
  }
  // One photo per label; scenes in label order ("场景一", "场景二", ...).
  QList<qint64> split(const QList<int>& labels) {
    QList<qint64> photos;
    // Photos and labels run in parallel: labels[i] is the scene of photo i. With {1, 0, 0} photo 0
    // lies alone in one scene and photos 1 and 2 share the other.
    for (int i = 0; i < labels.size(); ++i) photos << addImage(project, QStringLiteral("/s%1.jpg").arg(i));
    EXPECT_TRUE(awaitFuture(FcSceneRepository(db()).replaceProjectScenes(photos, labels, project)));
    return photos;
  }
  std::unique_ptr<FcSceneEditorController> editor() {
    auto c = std::make_unique<FcSceneEditorController>(project, &db());
    // Connected before the load, so a notice raised while loading is recorded too.
    QObject::connect(c.get(), &FcSceneEditorController::notice, [this](const FcNotice& n) { notices << n; });
    EXPECT_TRUE(awaitFuture(c->load()));
    return c;
  }
  QList<qint64> sceneIds(const FcSceneEditorController& c) {
    QList<qint64> ids;
    // Needs a finished load: scenes() is dereferenced without a check.
    for (const FcSceneClusterRow& row : *c.scenes()) ids << row.cluster.id;
    return ids;
  }

  qint64 project = 0;
  QList<FcNotice> notices;
  QList<QPair<qint64, QString>> renamed;
  EventBus::Handle listener_ = 0;
};

TEST_F(SceneEditorTest, OpensOnTheFirstSceneOrEmpty) {
  auto empty = editor();
  ASSERT_TRUE(empty->scenes().has_value());
  // A present but empty list means "loaded, no scenes", as opposed to no value, which means "not
  // loaded yet".
  EXPECT_TRUE(empty->scenes()->isEmpty());
  EXPECT_FALSE(empty->activeSceneClusterId().has_value());

  split({1, 0, 0});
  auto c = editor();
  ASSERT_EQ(c->scenes()->size(), 2);
  EXPECT_EQ(c->activeSceneClusterId(), c->scenes()->first().cluster.id);
  EXPECT_EQ(c->sceneAnchorIndex(), 0);
  // Label 0 comes first although photo 0 carries label 1, so the scene shown on opening holds two
  // photos.
  EXPECT_EQ(c->sceneImages().size(), 2);
  EXPECT_FALSE(c->isLoadingImages());
}

TEST_F(SceneEditorTest, RenameStoresTrimmedNamesAndRestoresTheOldOneOnBlank) {
  split({0, 1});
  auto c = editor();
  const qint64 id = c->scenes()->first().cluster.id;
  struct Case {
    std::optional<QString> input;
    QString stored;
    QList<QPair<qint64, QString>> events;
  };
  // The cases share one scene and run in order, so the real rename comes last: the others expect
  // the name "场景一" to be still in place. A blank or missing name announces the old one again,
  // while a name equal after trimming announces nothing.
  const QList<Case> cases = {
      {QStringLiteral("   "), QStringLiteral("场景一"), {{id, QStringLiteral("场景一")}}},
      {std::nullopt, QStringLiteral("场景一"), {{id, QStringLiteral("场景一")}}},
      {QStringLiteral(" 场景一 "), QStringLiteral("场景一"), {}},
      {QStringLiteral(" 海边 "), QStringLiteral("海边"), {{id, QStringLiteral("海边")}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input.value_or("<none>").toStdString());
    renamed.clear();
    ASSERT_TRUE(awaitFuture(c->handleSceneRename(id, k.input)));
    EXPECT_EQ(value("SELECT name FROM fc_scene_clusters WHERE id = ?", {id}).toString(), k.stored);
    EXPECT_EQ(c->scenes()->first().cluster.name, k.stored);
    EXPECT_EQ(renamed, k.events);
  }
  renamed.clear();
  // An unknown id still ends the future normally, but sends no event.
  ASSERT_TRUE(awaitFuture(c->handleSceneRename(99999, QStringLiteral("x"))));
  EXPECT_TRUE(renamed.isEmpty());
}

TEST_F(SceneEditorTest, MergeKeepsTheFirstOfTheLargestScenesAndReportsTheSources) {
  QList<int> labels;
  for (int i = 0; i < 5; ++i) labels << 0;
  // Gives 5 photos in scene one and 9 each in scenes two and three, so the largest size is a tie.
  for (int i = 0; i < 9; ++i) labels << 1 << 2;
  split(labels);
  auto c = editor();
  const QList<qint64> ids = sceneIds(*c);
  ASSERT_EQ(ids.size(), 3);

  // One scene selected: nothing happens.
  ASSERT_TRUE(awaitFuture(c->mergeSelectedScenes()));
  EXPECT_EQ(sceneIds(*c).size(), 3);

  // Scene three is ticked before scene two; that scene two survives shows the tie is broken by row
  // order, not by ticking order.
  ASSERT_TRUE(awaitFuture(c->setSceneSelection({ids[2], ids[0], ids[1]}, 1)));
  ASSERT_TRUE(awaitFuture(c->mergeSelectedScenes()));
  EXPECT_EQ(sceneIds(*c), QList<qint64>{ids[1]});
  EXPECT_EQ(c->sceneSelectionOrder(), QList<qint64>{ids[1]});
  EXPECT_EQ(c->sceneAnchorIndex(), 0);
  // 5 + 9 + 9 photos end in the survivor, while the notice counts only the two scenes merged into
  // it.
  EXPECT_EQ(c->sceneImages().size(), 23);
  EXPECT_EQ(notices, (QList<FcNotice>{{FcNotice::Severity::Success, QStringLiteral("合并成功"), QStringLiteral("已合并 2 个场景")}}));
}

TEST_F(SceneEditorTest, CopyAddsOnlyMissingLinksAndNamesTargetsInTickOrder) {
  const QList<qint64> photos = split({0, 0, 1, 2});
  {
    // A single scene has nowhere to copy to.
    FcSceneEditorController lone(project, &db());
    QObject::connect(&lone, &FcSceneEditorController::notice, [this](const FcNotice& n) { notices << n; });
    ASSERT_TRUE(awaitFuture(lone.load()));
    // Only the active scene is passed in, so nothing is left once it is taken out.
    const QList<FcSceneClusterRow> one = {lone.scenes()->first()};
    EXPECT_TRUE(lone.copyTargets(one)->isEmpty());
    EXPECT_EQ(notices.last(), (FcNotice{FcNotice::Severity::Info, QStringLiteral("提示"), QStringLiteral("没有其他场景可复制")}));
  }
  auto c = editor();
  const QList<qint64> ids = sceneIds(*c);
  const auto targets = c->copyTargets(*c->scenes());
  ASSERT_TRUE(targets.has_value());
  ASSERT_EQ(targets->size(), 2);
  EXPECT_EQ(targets->first().cluster.id, ids[1]);

  // Photo 0 already lies in scene three after this link.
  exec("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (?, ?)", {photos[0], ids[2]});
  notices.clear();
  c->setImageSelection({photos[1], photos[0]}, 0);
  ASSERT_TRUE(awaitFuture(c->copyImagesToScenes({ids[2], ids[1]})));
  // Scene three held photo 3 and the link just inserted for photo 0; the copy adds photo 1 alone,
  // which makes 3. Scene two gains both photos on top of its one.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {ids[2]}).toInt(), 3);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {ids[1]}).toInt(), 3);
  // The 2 counts the selected photos, not the three links written.
  EXPECT_EQ(notices, (QList<FcNotice>{{FcNotice::Severity::Success, QStringLiteral("复制成功"),
                                       QStringLiteral("已将 2 张照片复制到：场景三、场景二")}}));
  EXPECT_TRUE(c->selectedImageIds().isEmpty());
}

TEST_F(SceneEditorTest, ReloadMakesTheFirstSceneActiveWhenTheActiveOneIsGone) {
  split({0, 1, 2});
  auto c = editor();
  const QList<qint64> ids = sceneIds(*c);
  ASSERT_TRUE(awaitFuture(c->setSceneSelection({ids[2]}, 2)));
  // Deleted through a repository of its own, so the controller still has ids[2] selected until it
  // reloads.
  ASSERT_TRUE(awaitFuture(FcSceneRepository(db()).deleteSceneClusters({ids[2]})));
  ASSERT_TRUE(awaitFuture(c->reloadAfterImageOps()));
  EXPECT_EQ(c->activeSceneClusterId(), ids[0]);
  EXPECT_EQ(c->sceneAnchorIndex(), 0);
  EXPECT_EQ(sceneIds(*c), (QList<qint64>{ids[0], ids[1]}));
  ASSERT_EQ(c->sceneImages().size(), 1);
}

}  // namespace
}  // namespace zv::fc
