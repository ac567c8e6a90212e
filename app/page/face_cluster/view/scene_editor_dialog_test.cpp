// The scene editor over a project database: selection rules of scenes and
// photos, drags, moves, deletion of every scene and the creation of one.
#include "data/face_cluster/scene_repository.h"
#include "database/fc_db_fixture.h"
#include "future_wait.h"
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "controller/face_cluster/fc_scene_editor_controller.h"
#include "page/face_cluster/view/scene_editor_dialog.h"
#include "widget_probe.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace zv::fc {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;

class SceneEditor : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    FcDbFixture::SetUp();
    project = addProject();
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C), QColor(0x3C, 0x3C, 0x44)};
    for (int i = 0; i < 5; ++i) {
      QImage image(320, 240, QImage::Format_RGB32);
      image.fill(colours[i]);
      const QString path = tempPath(QStringLiteral("s%1.jpg").arg(i));
      ASSERT_TRUE(image.save(path));
      photos << addImage(project, path, false, 320, 240);
    }
    // Scenes: photos 0..2, photos 3..4, and the rest ("其他", empty here).
    FcSceneRepository scenes(db());
    ASSERT_TRUE(awaitFuture(scenes.replaceProjectScenes(photos, {0, 0, 0, 1, 1}, project)));
    dialog = std::make_unique<FcEditScenesDialog>(project, &db(), [this] {
      ++resplits;
      return QtFuture::makeReadyFuture();
    }, [this] { ++closes; });
    dialog->resize(1100, 700);
    dialog->show();
    ASSERT_TRUE(awaitFuture(dialog->loaded()));
  }
  void TearDown() override {
    dialog.reset();
    FcDbFixture::TearDown();
  }
  qint64 sceneAt(int i) const { return (*dialog->controller()->scenes())[i].cluster.id; }

  qint64 project = 0;
  QList<qint64> photos;
  std::unique_ptr<FcEditScenesDialog> dialog;
  int resplits = 0, closes = 0;
};

TEST_F(SceneEditor, SceneAndPhotoSelectionRules) {
  ASSERT_EQ(dialog->controller()->scenes()->size(), 2);
  EXPECT_EQ(dialog->controller()->activeSceneClusterId(), sceneAt(0));
  EXPECT_EQ(dialog->controller()->sceneImages().size(), 3);
  testing_support::saveScreenshot(dialog.get(), QStringLiteral("face_cluster/scene_editor"));

  // Shift on scenes replaces the selection with the range; the anchor stays.
  ASSERT_TRUE(awaitFuture(dialog->toggleScene(1, Qt::ShiftModifier)));
  EXPECT_EQ(dialog->controller()->sceneSelectionOrder(), (QList<qint64>{sceneAt(0), sceneAt(1)}));
  EXPECT_EQ(dialog->controller()->activeSceneClusterId(), sceneAt(1));
  EXPECT_EQ(dialog->controller()->sceneAnchorIndex(), 0);
  // Ctrl on the only selected scene leaves the first one selected.
  ASSERT_TRUE(awaitFuture(dialog->toggleScene(1, Qt::NoModifier)));
  ASSERT_TRUE(awaitFuture(dialog->toggleScene(1, Qt::ControlModifier)));
  EXPECT_EQ(dialog->controller()->sceneSelectionOrder(), QList<qint64>{sceneAt(0)});
  EXPECT_EQ(dialog->controller()->sceneImages().size(), 3);

  // Shift on photos adds the range and extends from the last click.
  dialog->toggleImage(photos[0], 0, Qt::NoModifier);
  dialog->toggleImage(photos[1], 1, Qt::ShiftModifier);
  EXPECT_EQ(dialog->controller()->selectedImageIds(), (QList<qint64>{photos[0], photos[1]}));
  dialog->toggleImage(photos[2], 2, Qt::ShiftModifier);
  EXPECT_EQ(dialog->controller()->selectedImageIds(), (QList<qint64>{photos[0], photos[1], photos[2]}));
  dialog->toggleImage(photos[1], 1, Qt::ControlModifier);
  EXPECT_EQ(dialog->controller()->selectedImageIds(), (QList<qint64>{photos[0], photos[2]}));
  // A drag from an unselected photo takes it alone; from a selected one, all.
  auto drag = [&](qint64 id) {
    const QList<qint64> payload = dialog->controller()->dragPayloadFor(id);
    dialog->controller()->onImageDragStarted(id);
    return payload;
  };
  EXPECT_EQ(drag(photos[0]), (QList<qint64>{photos[0], photos[2]}));
  EXPECT_EQ(dialog->controller()->selectedImageIds(), (QList<qint64>{photos[0], photos[2]}));
  EXPECT_EQ(drag(photos[1]), QList<qint64>{photos[1]});
  EXPECT_EQ(dialog->controller()->selectedImageIds(), QList<qint64>{photos[1]});
  dialog->controller()->selectAllSceneImages();
  EXPECT_EQ(dialog->controller()->selectedImageIds().size(), 3);
  dialog->controller()->clearSceneImageSelection();
  EXPECT_TRUE(dialog->controller()->selectedImageIds().isEmpty());
}

TEST_F(SceneEditor, MovesDeletesAllAndCreates) {
  // A move onto the active scene does nothing; onto the other it moves.
  ASSERT_TRUE(awaitFuture(dialog->controller()->moveImagesToScene({photos[0]}, sceneAt(0))));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {sceneAt(0)}).toInt(), 3);
  const qint64 second = sceneAt(1);
  ASSERT_TRUE(awaitFuture(dialog->controller()->moveImagesToScene({photos[0], photos[1]}, second)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {second}).toInt(), 4);
  EXPECT_EQ(dialog->controller()->sceneImages().size(), 1);
  EXPECT_EQ((*dialog->controller()->scenes())[1].imageCount, 4);

  // Deleting every scene keeps the photos and shows the empty state.
  ASSERT_TRUE(awaitFuture(dialog->toggleScene(1, Qt::ShiftModifier)));
  ASSERT_EQ(dialog->controller()->sceneSelectionOrder().size(), 2);
  ASSERT_TRUE(awaitFuture(dialog->controller()->deleteSelectedSceneClusters()));
  EXPECT_TRUE(dialog->controller()->scenes()->isEmpty());
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_images WHERE is_deleted = 0").toInt(), 5);
  auto* empty = dialog->findChild<QLabel*>(QStringLiteral("fcSceneHint"));
  ASSERT_TRUE(awaitCondition([&] { return empty = dialog->findChild<QLabel*>(QStringLiteral("fcSceneHint")),
                                      empty && empty->isVisible(); }, "empty state"));
  EXPECT_EQ(empty->text(), QStringLiteral("暂无场景数据"));
  EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("fcAddScene")), nullptr);

  // A blank name keeps the repository's default name.
  ASSERT_TRUE(awaitFuture(dialog->controller()->createSceneClusterWithOptionalName(std::nullopt)));
  ASSERT_EQ(dialog->controller()->scenes()->size(), 1);
  EXPECT_EQ((*dialog->controller()->scenes())[0].cluster.name, QStringLiteral("场景一"));
  EXPECT_EQ(dialog->controller()->activeSceneClusterId(), sceneAt(0));

  // Re-split closes first.
  dialog->resplit();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(resplits, 1);
}

TEST_F(SceneEditor, CopyOffersTheOtherScenesAndAddsOnlyMissingLinks) {
  const qint64 first = sceneAt(0), second = sceneAt(1);
  dialog->toggleImage(photos[0], 0, Qt::NoModifier);
  dialog->toggleImage(photos[1], 1, Qt::ControlModifier);
  dialog->showCopyToScenesDialog();
  CopyTargetsDialog* copy = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (!copy) copy = w->findChild<CopyTargetsDialog*>();
        return copy != nullptr;
      },
      "copy dialog"));
  // Every scene but the active one.
  EXPECT_NE(copy->findChild<QWidget*>(QStringLiteral("fcCopyTarget_%1").arg(second)), nullptr);
  EXPECT_EQ(copy->findChild<QWidget*>(QStringLiteral("fcCopyTarget_%1").arg(first)), nullptr);
  testing_support::saveScreenshot(copy->window(), QStringLiteral("face_cluster/scene_copy_dialog"));
  copy->toggle(second);
  QTest::mouseClick(copy->copyButton(), Qt::LeftButton);
  auto links = [&](qint64 scene) {
    return value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {scene}).toInt();
  };
  ASSERT_TRUE(awaitCondition([&] { return links(second) == 4; }, "photos linked to the second scene"));
  EXPECT_EQ(links(first), 3);
  // Photos the scene already holds are not linked twice; the selection was cleared.
  ASSERT_TRUE(awaitCondition([&] { return dialog->controller()->selectedImageIds().isEmpty(); }, "selection cleared"));
  dialog->toggleImage(photos[0], 0, Qt::NoModifier);
  ASSERT_TRUE(awaitFuture(dialog->controller()->copyImagesToScenes({second})));
  EXPECT_EQ(links(second), 4);
}

TEST_F(SceneEditor, NameEditSurvivesARedrawAndAnOperationOutlivesTheEditor) {
  const qint64 second = sceneAt(1);
  auto nameOf = [&](qint64 scene) {
    for (EditableNameWidget* w : dialog->findChildren<EditableNameWidget*>())
      if (w->id() == scene && w->isVisible()) return w;
    return static_cast<EditableNameWidget*>(nullptr);
  };
  ASSERT_TRUE(awaitCondition([&] { return nameOf(second) != nullptr; }, "scene names"));
  const QString old = (*dialog->controller()->scenes())[1].cluster.name;
  QPointer<EditableNameWidget> first(nameOf(second));
  first->startEditing();
  first->editor()->setText(QStringLiteral("海边"));
  // A click on a photo redraws the editor: the edit goes on, unstored.
  dialog->toggleImage(photos[0], 0, Qt::NoModifier);
  ASSERT_TRUE(awaitCondition([&] { return !first; }, "redrawn"));
  EditableNameWidget* resumed = nameOf(second);
  ASSERT_NE(resumed, nullptr);
  EXPECT_TRUE(resumed->editing());
  EXPECT_EQ(resumed->editor()->text(), QStringLiteral("海边"));
  EXPECT_EQ(value("SELECT name FROM fc_scene_clusters WHERE id = ?", {second}).toString(), old);
  QTest::keyClick(resumed->editor(), Qt::Key_Return);
  ASSERT_TRUE(awaitCondition(
      [&] { return value("SELECT name FROM fc_scene_clusters WHERE id = ?", {second}).toString() == "海边"; },
      "renamed"));

  // Closed while a move runs: the move still completes, and the state it
  // would have touched is gone with the editor.
  QFuture<void> move = dialog->controller()->moveImagesToScene({photos[0]}, second);
  dialog.reset();
  ASSERT_TRUE(testing_support::awaitFuture(move));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {second}).toInt(), 3);
}

}  // namespace
}  // namespace zv::fc
