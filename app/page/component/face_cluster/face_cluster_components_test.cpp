/*
 * Tests the face-cluster widgets with stated numbers and simulated input: where face boxes land
 * and which are accented, how a name edit submits and follows rename events, how progress dialogs
 * read events and close, and which avatar cells fill. Rename and progress data go in through the
 * shared bus(), and the assertions read the widgets right after emitEvent, so they rely on
 * delivery within that call. Future results, keyboard focus and avatar fades arrive later and are
 * waited for with awaitCondition. The last test puts the pieces in one panel, saves a picture and
 * checks a pixel of an accented box.
 */
#include "controller/face_cluster/fc_progress_events.h"
#include "data/face_cluster/fc_records.h"
#include "page/component/face_cluster/cover_avatar_image.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/face_annotation_geometry.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "widget_probe.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Read from the machine's own skimage install, so that path has to exist for the picture tests.
// Its size is not looked up: the tests pass 512 x 512 themselves.
const QString kPhoto = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");

// The controllers' progress payloads, and their face records as the
// annotated image reads them.
using FractionEvent = ProjectProgressEvent;
using CountEvent = fc::FcOcrAutoNameProgressEvent;
// Local stand-alone record with the field names faceAnnotationOf reads. Tests fill it by position,
// so the member order matters: {1, 4, 170, 40, 90, 110} is id 1, person 4, and a 90 x 110 box at
// (170, 40).
struct FaceRecord {
  qint64 id = 0;
  std::optional<qint64> clusterId;
  double x = 0, y = 0, width = 0, height = 0;
  std::optional<double> leftEyeX, leftEyeY, rightEyeX, rightEyeY, noseX, noseY;
  std::optional<double> leftMouthX, leftMouthY, rightMouthX, rightMouthY;
  std::optional<double> confidence;
};

// The default confidence makes the face count as drawable; pass std::nullopt to get one that is
// not, as long as no landmark is set.
FaceAnnotation face(QRectF box, std::optional<qint64> cluster, std::optional<double> confidence = 0.9) {
  FaceAnnotation f;
  f.box = box;
  f.clusterId = cluster;
  f.confidence = confidence;
  return f;
}

TEST(FaceAnnotationGeometry, SquaresScalingAndHighlight) {
  // The 100 x 60 box at (200, 100), photo shown at its own size.
  const auto same = layoutFaceAnnotations({face({200, 100, 100, 60}, 1)}, {800, 600}, {800, 600}, {800, 600}, 1);
  ASSERT_EQ(same.size(), 1);
  // The longer side sets the square: 100 x 1.3 = 130 around the box centre (250, 130), which gives
  // 185 to 315 across and 65 to 195 down.
  EXPECT_EQ(same[0].rect, QRectF(QPointF(185, 65), QPointF(315, 195)));
  EXPECT_TRUE(same[0].accent);

  // 2400 x 1600 decoded at 1200 x 800 and shown in a 600 x 600 box: half
  // size again, centred vertically (100 px above and below).
  EXPECT_EQ(annotationDecodedSize(QSize(2400, 1600)), QSize(1200, 800));
  // 1001 x 1200 / 1201 is about 1000.17 and comes out as 1000, so the height follows the capped
  // width in whole pixels.
  EXPECT_EQ(annotationDecodedSize(QSize(1201, 1001)), QSize(1200, 1000));
  EXPECT_EQ(annotationDecodedSize(QSize(1200, 7)), QSize(1200, 7));
  // An unknown photo size becomes 0 x 0, a size for which the layout yields no boxes, as checked
  // further down.
  EXPECT_EQ(annotationDecodedSize(std::nullopt), QSize(0, 0));
  const auto scaled = layoutFaceAnnotations({face({200, 100, 100, 60}, 1)}, {2400, 1600}, {1200, 800}, {600, 600}, 1);
  ASSERT_EQ(scaled.size(), 1);
  // The two halvings make a quarter: the square at (185, 65) with side 130 lands at (46.25,
  // 116.25) with side 32.5. The extra 100 is half of the free height, (600 - 400) / 2.
  EXPECT_EQ(scaled[0].rect, QRectF(185 / 4.0, 100 + 65 / 4.0, 130 / 4.0, 130 / 4.0));

  // Accent: the highlighted person's faces; with none highlighted, the faces
  // without a person.
  const QList<FaceAnnotation> faces{face({0, 0, 10, 10}, 1), face({0, 0, 10, 10}, 2), face({0, 0, 10, 10}, std::nullopt)};
  // The same three faces go through both runs, so the difference in the result comes from the
  // highlight argument alone. The order of the output follows the order of the input.
  QList<bool> accents;
  for (const auto& b : layoutFaceAnnotations(faces, {100, 100}, {100, 100}, {100, 100}, 2)) accents << b.accent;
  EXPECT_EQ(accents, (QList<bool>{false, true, false}));
  accents.clear();
  for (const auto& b : layoutFaceAnnotations(faces, {100, 100}, {100, 100}, {100, 100}, std::nullopt)) accents << b.accent;
  EXPECT_EQ(accents, (QList<bool>{false, false, true}));

  // No size, no boxes.
  EXPECT_TRUE(layoutFaceAnnotations(faces, {0, 100}, {100, 100}, {100, 100}, 1).isEmpty());
  // Here the decoded size is empty, while the check above empties the photo size; both are
  // divisors or factors of the scale, and either one missing means no boxes.
  EXPECT_TRUE(layoutFaceAnnotations(faces, {100, 100}, {0, 0}, {100, 100}, 1).isEmpty());

  // Only faces with a confidence or a landmark are drawn.
  FaceAnnotation bare = face({0, 0, 1, 1}, 1, std::nullopt);
  EXPECT_FALSE(isDrawableFace(bare));
  // One landmark coordinate is enough to make the face drawable, without any confidence.
  bare.landmarks[7] = 3.0;
  EXPECT_TRUE(isDrawableFace(bare));
}

TEST(ImageWithFaceAnnotations, LoadedRecordsAreBoxedAndFailedLoadsDrawNone) {
  ImageWithFaceAnnotationsWidget view(kPhoto, QSize(512, 512), {256, 256});
  view.resize(256, 256);
  // The promise is held by the test, so the load ends exactly when the test says so and the
  // loading state in between can be checked.
  QPromise<QList<FaceRecord>> load;
  FaceRecord withConfidence{1, 4, 170, 40, 90, 110};
  withConfidence.confidence = 0.98;
  FaceRecord bare{2, 4, 10, 10, 20, 20};
  view.loadFaces(load.future());
  // Loading is reported from the moment the future is handed over, even though the promise has not
  // been started yet.
  EXPECT_TRUE(view.loading());
  load.start();
  load.addResult(QList<FaceRecord>{withConfidence, bare});
  load.finish();
  // The view learns of the finished future later, so the state is waited for and not read at once.
  ASSERT_TRUE(awaitCondition([&] { return !view.loading(); }, "faces loaded"));
  ASSERT_EQ(view.faces().size(), 1);  // the bare face is not boxed
  EXPECT_EQ(view.boxes().size(), 1);

  QPromise<QList<FaceRecord>> failing;
  // The view still holds a boxed face from the first load, so the empty result below shows that a
  // failure does not leave old boxes on the picture.
  view.loadFaces(failing.future());
  failing.start();
  failing.setException(std::make_exception_ptr(std::runtime_error("db gone")));
  failing.finish();
  ASSERT_TRUE(awaitCondition([&] { return !view.loading(); }, "failed load ended"));
  EXPECT_TRUE(view.boxes().isEmpty());

  // The face itself is drawable here, so the missing photo size is what keeps the boxes away:
  // without it there is no scale to place them with.
  ImageWithFaceAnnotationsWidget sizeless(kPhoto, std::nullopt, {256, 256});
  sizeless.resize(256, 256);
  sizeless.setFaces({faceAnnotationOf(withConfidence)});
  EXPECT_TRUE(sizeless.boxes().isEmpty());
}

// Records what a name widget submits. The callback keeps a pointer to this log and not a copy, so
// submissions made later show up in calls, in order.
struct RenameLog {
  QList<std::pair<qint64, std::optional<QString>>> calls;
  EditableNameWidget::RenameCallback callback() {
    return [this](qint64 id, std::optional<QString> name) { calls.append({id, name}); };
  }
};

// The key differs by kind: persons are matched by "clusterId" and scenes by "sceneClusterId". An
// invalid QVariant as the name stands for a removed name.
void emitRename(const char* event, const char* key, qint64 id, QVariant name) {
  bus().emitEvent(QString::fromLatin1(event), QVariantMap{{QString::fromLatin1(key), id}, {QStringLiteral("newName"), name}});
}

TEST(EditableName, OneEditSubmitsOnceAndRenamesElsewhereFollow) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  RenameLog log;
  auto* name = new EditableNameWidget(EditableNameWidget::Kind::Person, 5, QStringLiteral("张三"), log.callback());
  auto* other = new QLineEdit;
  column->addWidget(name);
  column->addWidget(other);
  host.resize(200, 80);
  host.show();
  // The editor can take keyboard focus only in a window that is on screen, and the edits below end
  // through focus changes, so the window has to be exposed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  // Enter, then focus moving on: one submission, trimmed.
  name->startEditing();
  ASSERT_TRUE(awaitCondition([&] { return name->editor()->hasFocus(); }, "editor focused"));
  name->editor()->setText(QStringLiteral("  李四 "));
  QTest::keyClick(name->editor(), Qt::Key_Return);
  // Enter has already ended the edit; the loss of focus that follows could end it a second time,
  // which would make two entries in the log.
  other->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(log.calls.size(), 1);
  EXPECT_EQ(log.calls[0].second, QStringLiteral("李四"));
  EXPECT_FALSE(name->editing());

  // A click elsewhere ends an edit too; an unchanged name still submits.
  name->startEditing();
  ASSERT_TRUE(awaitCondition([&] { return name->editor()->hasFocus(); }, "editor focused"));
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(log.calls.size(), 2);

  // Cleared: no name; the fallback shows once the rename event arrives.
  name->startEditing();
  ASSERT_TRUE(awaitCondition([&] { return name->editor()->hasFocus(); }, "editor focused"));
  name->editor()->setText(QStringLiteral("   "));
  QTest::keyClick(name->editor(), Qt::Key_Return);
  ASSERT_EQ(log.calls.size(), 3);
  // Text of blanks alone is trimmed to nothing and submitted as std::nullopt, not as an empty
  // string, so the receiver can tell that the name was removed.
  EXPECT_EQ(log.calls[2].second, std::nullopt);
  emitRename(events::kFcClusterRenamed, "clusterId", 5, QVariant());
  EXPECT_EQ(name->text(), QStringLiteral("人物 #5"));

  // Another id, or a payload that is no map: nothing changes.
  emitRename(events::kFcClusterRenamed, "clusterId", 6, QStringLiteral("别人"));
  // The bare number equals this widget's id, so the text staying the same shows that the payload's
  // type is checked and not just its value.
  bus().emitEvent(QString::fromLatin1(events::kFcClusterRenamed), 5);
  EXPECT_EQ(name->text(), QStringLiteral("人物 #5"));

  // While typing, a rename elsewhere does not overwrite the typed text.
  name->startEditing();
  ASSERT_TRUE(awaitCondition([&] { return name->editor()->hasFocus(); }, "editor focused"));
  name->editor()->setText(QStringLiteral("王五"));
  emitRename(events::kFcClusterRenamed, "clusterId", 5, QStringLiteral("赵六"));
  EXPECT_EQ(name->text(), QStringLiteral("王五"));
  QTest::keyClick(name->editor(), Qt::Key_Return);
  // The same event as before the Enter key now takes effect, because the edit is over; the earlier
  // one was not kept and applied afterwards.
  emitRename(events::kFcClusterRenamed, "clusterId", 5, QStringLiteral("赵六"));
  EXPECT_EQ(name->text(), QStringLiteral("赵六"));

  // Scenes: an empty new name shows the fallback.
  EditableNameWidget scene(EditableNameWidget::Kind::Scene, 3, QString(), log.callback());
  EXPECT_EQ(scene.text(), QStringLiteral("场景 #3"));
  emitRename(events::kFcSceneClusterRenamed, "sceneClusterId", 3, QStringLiteral("海边"));
  EXPECT_EQ(scene.text(), QStringLiteral("海边"));
  emitRename(events::kFcSceneClusterRenamed, "sceneClusterId", 3, QString(""));
  EXPECT_EQ(scene.text(), QStringLiteral("场景 #3"));

  // New inputs from the owner.
  name->setNameInput(5, QStringLiteral("钱七"));
  EXPECT_EQ(name->text(), QStringLiteral("钱七"));
}

// Gives nullptr unless the action row holds exactly one button, so a test cannot click the wrong
// one when a dialog gains another.
QPushButton* onlyButton(FcEventProgressDialog& dialog) {
  const auto buttons = dialog.card()->actionRow()->findChildren<QPushButton*>();
  return buttons.size() == 1 ? buttons[0] : nullptr;
}

void emitFraction(const char* event, qint64 project, double progress, const QString& message, bool running) {
  bus().emitEvent(QString::fromLatin1(event), FractionEvent{project, progress, message, running});
}

// Runs the same events through each dialog kind: one for another project, one in progress, then
// two final ones. Only the closing rule differs between the rows.
TEST(FcProgressDialogs, CloseRulesPerDialog) {
  struct Case {
    const char* what;
    FcProgressDialogSpec spec;
    const char* event;
    QString finalMessage;
    bool closes;
  };
  const Case cases[] = {
      {"export closes on a final event", exportProgressSpec<FractionEvent>(), events::kFcExportProgress, "完成", true},
      {"export: a cancelled run was closed by its button", exportProgressSpec<FractionEvent>(), events::kFcExportProgress,
       "已取消", false},
      {"cluster closes on any final event", clusterProgressSpec<FractionEvent>(), events::kFcClusterProgress, "已取消",
       true},
      {"target import: cancelled closes nothing", targetPersonImportProgressSpec<FractionEvent>(),
       events::kFcTargetPersonImportProgress, "已取消", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int completed = 0;
    // The dialog lives for one pass of the loop, so it listens for project 7 alone and does not
    // receive the next case's events.
    FcEventProgressDialog dialog(c.spec, 7, {}, [&] { ++completed; });
    int closes = 0;
    QObject::connect(&dialog, &FcEventProgressDialog::closeRequested, [&] { ++closes; });
    emitFraction(c.event, 8, 0.5, "别的项目", true);
    // Project 8 shares the event name with project 7, so the dialog has to compare the project in
    // the payload; progress and message keep their starting values.
    EXPECT_EQ(dialog.progress(), 0);
    EXPECT_EQ(dialog.message(), c.spec.initialMessage);
    emitFraction(c.event, 7, 0.4, "进行中", true);
    EXPECT_DOUBLE_EQ(dialog.progress(), 0.4);
    emitFraction(c.event, 7, 1.0, c.finalMessage, false);
    // Closing must happen once: a repeated final event raises neither closeRequested nor the
    // completion callback again, so both counts stay at 1.
    emitFraction(c.event, 7, 1.0, c.finalMessage, false);  // a second final event
    EXPECT_EQ(closes, c.closes ? 1 : 0);
    EXPECT_EQ(completed, c.closes ? 1 : 0);
  }
}

TEST(FcProgressDialogs, FractionsCancelAndListenerRemoval) {
  // Cluster and export clamp, the target import passes the fraction on.
  FcEventProgressDialog cluster(clusterProgressSpec<FractionEvent>(), 1, {});
  FcEventProgressDialog target(targetPersonImportProgressSpec<FractionEvent>(), 1, {});
  emitFraction(events::kFcClusterProgress, 1, 1.7, "x", true);
  emitFraction(events::kFcTargetPersonImportProgress, 1, 1.7, "x", true);
  EXPECT_EQ(cluster.progress(), 1.0);
  EXPECT_DOUBLE_EQ(target.progress(), 1.7);

  // Naming: empty until the total is known, full past it.
  FcEventProgressDialog naming(ocrAutoNameProgressSpec<CountEvent>(), 1, {});
  // The counts are done 3 of 0, so a plain division would fail; the result is 0. With 5 of 4
  // below, 1.25 is capped at 1.
  bus().emitEvent(QString::fromLatin1(events::kFcOcrAutoNameProgress), CountEvent{1, 3, 0, "m", true});
  EXPECT_EQ(naming.progress(), 0);
  bus().emitEvent(QString::fromLatin1(events::kFcOcrAutoNameProgress), CountEvent{1, 5, 4, "m", true});
  EXPECT_EQ(naming.progress(), 1.0);
  // Sent under the right event name but with another payload type: the dialog ignores it, and the
  // message "m" of the event before stays.
  bus().emitEvent(QString::fromLatin1(events::kFcOcrAutoNameProgress), FractionEvent{1, 0.5, "wrong type", true});
  EXPECT_EQ(naming.message(), QStringLiteral("m"));

  // The cluster dialog's cancel asks the controller and waits for the final
  // event; the export dialog's cancel closes at once.
  int cancels = 0;
  FcEventProgressDialog clusterRun(clusterProgressSpec<FractionEvent>(), 2, [&] { ++cancels; });
  int clusterCloses = 0;
  QObject::connect(&clusterRun, &FcEventProgressDialog::closeRequested, [&] { ++clusterCloses; });
  ASSERT_NE(onlyButton(clusterRun), nullptr);
  onlyButton(clusterRun)->click();
  EXPECT_EQ(cancels, 1);
  // The click has reached the cancel callback, yet the dialog stays open until the final event
  // below, which closes it even though it reports a cancelled run.
  EXPECT_EQ(clusterCloses, 0);
  emitFraction(events::kFcClusterProgress, 2, 0.3, "已取消", false);
  EXPECT_EQ(clusterCloses, 1);

  FcEventProgressDialog exportRun(exportProgressSpec<FractionEvent>(), 2, {});  // controller not found
  int exportCloses = 0;
  QObject::connect(&exportRun, &FcEventProgressDialog::closeRequested, [&] { ++exportCloses; });
  onlyButton(exportRun)->click();
  EXPECT_EQ(exportCloses, 1);

  // Compared with the count before and not with zero, since exportRun is still alive here. The
  // inner block destroys its dialog at the closing brace, which has to take its listener off the
  // bus.
  const int before = bus().listenerCount(QString::fromLatin1(events::kFcExportProgress));
  { FcEventProgressDialog gone(exportProgressSpec<FractionEvent>(), 3, {}); }
  EXPECT_EQ(bus().listenerCount(QString::fromLatin1(events::kFcExportProgress)), before);
}

// The specs and faceAnnotationOf are generic over the payload type, so they are run here with the
// controllers' own types; a renamed field there would break this test.
TEST(FcProgressDialogs, ReadTheControllersPayloadsAndFaceRecords) {
  FcEventProgressDialog dialog(exportProgressSpec<fc::FcExportProgressEvent>(), 4, {});
  bus().emitEvent(QString::fromLatin1(events::kFcExportProgress), fc::FcExportProgressEvent{4, 0.25, "导出中", true});
  EXPECT_DOUBLE_EQ(dialog.progress(), 0.25);
  FcEventProgressDialog naming(ocrAutoNameProgressSpec<fc::FcOcrAutoNameProgressEvent>(), 4, {});
  bus().emitEvent(QString::fromLatin1(events::kFcOcrAutoNameProgress), fc::FcOcrAutoNameProgressEvent{4, 1, 4, "m", true});
  EXPECT_DOUBLE_EQ(naming.progress(), 0.25);

  fc::FaceModel record;
  record.x = 200;
  record.y = 100;
  record.width = 100;
  record.height = 60;
  record.clusterId = 3;
  // The nose's x is the one landmark value given, and it is enough for the face to count as
  // drawable.
  record.noseX = 250;
  const FaceAnnotation a = faceAnnotationOf(record);
  EXPECT_EQ(a.box, QRectF(200, 100, 100, 60));
  EXPECT_TRUE(isDrawableFace(a));
  EXPECT_EQ(a.clusterId, 3);
}

TEST(AvatarMosaic, CellsFollowThePaths) {
  QTemporaryDir dir;
  const QString avatar = dir.filePath(QStringLiteral("a.png"));
  QImage(QSize(40, 40), QImage::Format_RGB32).save(avatar);
  ProjectCardFaceAvatarGrid grid({avatar, avatar, std::nullopt, avatar}, 260);
  QList<bool> filled;
  for (int k = 0; k < 9; ++k) filled << (grid.cell(k) != nullptr);
  // The missing path keeps its place: cell 2 stays empty and the fourth path still goes to cell 3.
  // Cells past the end of the list are empty too.
  EXPECT_EQ(filled, (QList<bool>{true, true, false, true, false, false, false, false, false}));
  EXPECT_EQ(grid.cell(0)->width(), 86);  // (260 - 2) / 3
  CoverAvatarImage empty(QString(), 50);
  EXPECT_TRUE(empty.showsPlaceholder());
  EXPECT_EQ(empty.size(), QSize(50, 50));
}

// The pieces together, for a person to look at.
TEST(FaceClusterComponents, Screenshots) {
  QWidget panel;
  panel.setStyleSheet(QStringLiteral("background:#1f1f1f;"));
  auto* grid = new QGridLayout(&panel);
  auto* person = new ImageWithFaceAnnotationsWidget(kPhoto, QSize(512, 512), {300, 300});
  person->setFixedSize(300, 300);
  person->setFaces({face({175, 45, 85, 105}, 4), face({380, 300, 60, 60}, 9)});
  // The two pictures show both accent rules: here person 4 is highlighted, while the other has no
  // highlight and so accents its face without a person.
  person->setHighlightedCluster(4);
  auto* unclassified = new ImageWithFaceAnnotationsWidget(kPhoto, QSize(512, 512), {300, 200});
  unclassified->setFixedSize(300, 200);
  unclassified->setFaces({face({175, 45, 85, 105}, std::nullopt), face({380, 300, 60, 60}, 9)});
  grid->addWidget(person, 0, 0);
  grid->addWidget(unclassified, 0, 1);
  grid->addWidget(new EditableNameWidget(EditableNameWidget::Kind::Person, 4, QStringLiteral("张三"), {}), 1, 0);
  grid->addWidget(new EditableNameWidget(EditableNameWidget::Kind::Person, 9, std::nullopt, {}), 1, 1);
  QTemporaryDir dir;
  const QString avatar = dir.filePath(QStringLiteral("face.png"));
  QImage(kPhoto).copy(160, 30, 120, 120).save(avatar);
  auto* mosaic = new ProjectCardFaceAvatarGrid({avatar, avatar, std::nullopt, avatar}, 260);
  mosaic->setFixedSize(260, 180);
  grid->addWidget(mosaic, 2, 0);
  auto* progress = new FcEventProgressDialog(exportProgressSpec<FractionEvent>(), 1, {});
  grid->addWidget(progress, 2, 1);
  // The dialog has to exist before the event is sent, since it listens on the bus and would miss
  // an earlier one.
  emitFraction(events::kFcExportProgress, 1, 0.42, "正在导出 张三", true);
  panel.resize(640, 620);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // Taken before the fade ends, the picture would show half-transparent avatars. Cells 0 and 3
  // stand for the rest; cell 2 has no path.
  ASSERT_TRUE(awaitCondition([&] { return mosaic->cell(0)->fadedIn() && mosaic->cell(3)->fadedIn(); }, "avatars faded in"));
  const QImage shot = saveScreenshot(&panel, QStringLiteral("face_cluster/components"));
  // The highlighted face's box is drawn in the accent colour on its edge.
  const QRectF box = person->boxes().value(0).rect;
  // Boxes are in the widget's own coordinates, so the middle of the top edge is mapped to the
  // panel before the pixel is read from its picture.
  const QPoint edge = person->mapTo(&panel, QPointF(box.center().x(), box.top()).toPoint());
  const QColor c = shot.pixelColor(edge);
  EXPECT_TRUE(c.green() > 150 && c.red() < 100) << c.name().toStdString();
}

}  // namespace
}  // namespace zv
