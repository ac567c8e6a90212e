// The project-detail controller over the real engine, through the adapter
// the program uses, with the small stand-in models: a clustering run stores
// its persons and the avatar export writes real JPEGs.
#include "controller/face_cluster/fc_engine_adapter.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "database/fc_db_fixture.h"
#include "engine_call_waits.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "stand_in_model_files.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::fc {
namespace {

// The function-local static writes the model files on the first call; later calls return the same
// folder.
QString standInModels() {
  static const QString dir = testing_support::writeStandInModels(QStringLiteral(ZV_TEST_TMP_DIR "/fc_adapter_models"));
  return dir;
}

class AdapterOnTheEngine : public testing::FcDbFixture {
 protected:
  // Runs once for the suite, before its first test, because the engine library and its models are
  // process-wide and not tied to one fixture.
  static void SetUpTestSuite() {
    // Another suite in the same process may have bound the library already, and then it is left as
    // it is.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : {"face_detection", "face_recognition", "face_quality"}) {
      testing_engine::await(loadModel(QString::fromLatin1(id),
                                      standInModels() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    }
  }
};

// Goes through the whole path once: photos on disk, clustering into the database, then the export
// of avatars, with the database counts as the yardstick for the files written.
TEST_F(AdapterOnTheEngine, ClusteringRunStoresPersonsAndTheAvatarExportWritesJpegs) {
  const qint64 project = addProject(QStringLiteral("p"), tempPath(QStringLiteral("project")));
  // Dark photos with one saturated red square: the stand-in detector's face.
  constexpr int kPhotos = 6;
  for (int i = 0; i < kPhotos; ++i) {
    QImage image(640, 640, QImage::Format_RGB32);
    image.fill(QColor(20, 20, 20));
    // The square moves 3 pixels per photo, from x = 160 to 175, so the photos differ while its
    // right edge, at most 388, stays inside the 640 pixels. The temporary painter ends with the
    // statement, before the image is saved.
    QPainter(&image).fillRect(160 + i * 3, 160, 213, 213, QColor(255, 0, 0));
    const QString path = tempPath(QStringLiteral("photo_%1.jpg").arg(i));
    ASSERT_TRUE(image.save(path, "JPEG", 92));
    addImage(project, path, false, 640, 640);
  }
  // Declared before the controller, which holds a plain pointer to it, so it is destroyed after
  // the controller.
  FcEngineAdapter adapter;
  FcDetailServices services;
  services.database = &db();
  services.engine = &adapter;
  services.enginesInitialized = [] { return true; };
  // Zero delays spare the test the pauses meant for a visible dialog.
  services.dialogSettleMs = 0;
  services.initialLoadDelayMs = 0;
  FcProjectDetailController controller(Project{project, QStringLiteral("p"), {}, tempPath(QStringLiteral("project"))},
                                       services);
  ASSERT_TRUE(testing_support::awaitFuture(controller.initData()));
  QList<FcNotice> notices;
  // Connected after initData, so notices raised by the initial load are not collected and the last
  // one comes from the clustering run.
  QObject::connect(&controller, &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });

  ASSERT_TRUE(testing_support::awaitFuture(controller.startClustering(false, 0.1), 120000));
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.last().title, QStringLiteral("成功")) << notices.last().content.toStdString();
  // Every photo has its faces stored (how the stand-in models group them is
  // their own affair).
  EXPECT_EQ(value("SELECT COUNT(DISTINCT f.image_id) FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                  "WHERE i.project_id = ?", {project}).toInt(), kPhotos);
  // At least one group needs a representative face, or the export below would have nothing to
  // write.
  ASSERT_GE(value("SELECT COUNT(*) FROM fc_clusters WHERE project_id = ? AND representative_face_id IS NOT NULL",
                  {project}).toInt(), 1);
  EXPECT_EQ(value("SELECT is_clustered FROM fc_projects WHERE id = ?", {project}).toInt(), 1);
  // Every group counts as a confirmed person for the export.
  exec(QStringLiteral("UPDATE fc_clusters SET is_isolated = 0 WHERE project_id = ?"), {project});

  const QString out = tempPath(QStringLiteral("out"));
  ASSERT_TRUE(testing_support::awaitFuture(controller.exportAllAvatars(out), 120000));
  // Counts files in subfolders too, so the check does not depend on how the export arranges its
  // folders.
  int avatars = 0;
  for (QDirIterator it(out, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    QImageReader reader(it.next());
    // The format is read from the content, not from the .jpg ending.
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(256, 256));
    ++avatars;
  }
  // One avatar is expected for each confirmed person with a representative face.
  EXPECT_EQ(avatars, value("SELECT COUNT(*) FROM fc_clusters WHERE project_id = ? AND is_isolated = 0 AND "
                           "representative_face_id IS NOT NULL", {project}).toInt());
  EXPECT_GE(avatars, 1);
}

}  // namespace
}  // namespace zv::fc
