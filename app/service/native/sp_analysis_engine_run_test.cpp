// A whole smart-pick run on the real engine library with the small
// generated models over a generated folder: the marks land in a database
// file that stays behind for a look with sqlite3.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPromise>

#include "data/database.h"
#include "data/smart_pick/sp_image_repository.h"
#include "data/smart_pick/sp_project_repository.h"
#include "engine_call_waits.h"
#include "engine_lib.h"
#include "future_wait.h"
#include "model/model_test_env.h"
#include "service/smart_pick/sp_smart_pick_analysis_service.h"
#include "smart_pick_operations.h"
#include "system_operations.h"

namespace zv {
namespace {

using testing_engine::await;

// mkpath also succeeds when the folder is already there, so the photo writer and the test can both
// ask for the path in any order and in repeated runs.
QString outDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/sp_engine_run");
  QDir().mkpath(dir);
  return dir;
}

// Grey with a red square (the stand-in detector's face); `white` paints
// the bottom third white, `shift` moves the square.
QString writePhoto(const QString& name, bool white, int shift) {
  // With shift 0 the 64-pixel square spans x 288 to 351, centred on 320, half the width. It ends
  // at y 191, well above the white band that starts at y 320, so neither covers the other.
  QImage img(640, 480, QImage::Format_RGB32);
  img.fill(QColor(128, 128, 128));
  QPainter p(&img);
  if (white) p.fillRect(0, 320, 640, 160, QColor(255, 255, 255));
  p.fillRect(288 + shift, 128, 64, 64, QColor(255, 0, 0));
  // Painting ends here, before save reads the pixels.
  p.end();
  const QString path = outDir() + QLatin1Char('/') + name;
  // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used in a
  // function that returns a QString.
  EXPECT_TRUE(img.save(path, "JPEG", 95));
  return path;
}

// A future that is already finished, for hooks with nothing to wait for. The promise must be
// finished before it is destroyed, as its destructor would otherwise cancel the future. The future
// shares the state and stays valid after the local promise is gone.
QFuture<void> done() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

TEST(SpAnalysisEngineRun, MarksOfAGeneratedFolderLandInTheDatabase) {
  // The binding is process-wide, so it is made only when no earlier test in the same program has
  // made it.
  if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  await(clearBasicModels());
  for (const auto& [id, file] : {std::pair{"face_detection", "face_detection.onnx"}, std::pair{"face_mesh", "face_mesh.onnx"},
                                 std::pair{"eye_classifier", "eye_classifier.onnx"}}) {
    await(loadModel(QString::fromLatin1(id), model_testing::onnxModelsDir() + QLatin1Char('/') + QString::fromLatin1(file),
                    QString()));
  }
  const QString dbPath = outDir() + QStringLiteral("/sp_engine_run.db");
  // Starts from an empty file, since rows of earlier runs would otherwise pile up in it. The
  // return value is ignored: on a first run there is nothing to remove.
  QFile::remove(dbPath);
  AppDatabase db(AppDatabase::Options{dbPath, {}});
  SpProjectRepository projects(db);
  SpImageRepository images(db);
  const qint64 project = testing_support::awaitResult(projects.createProject(QStringLiteral("engine run"), {}));
  // The row order matters, because the checks below read the results by index. Rows 0 and 1 are
  // drawn identically. Row 2 has no white band and its square starts at x 408 (288 + 120). Row 3
  // names a file that is not written, so its analysis has to fail.
  const QList<SpImageInsert> rows{{writePhoto("a.jpg", true, 0), 1, {}, {}},
                                  {writePhoto("a_copy.jpg", true, 0), 1, {}, {}},
                                  {writePhoto("b.jpg", false, 120), 1, {}, {}},
                                  {outDir() + QStringLiteral("/missing.jpg"), 1, {}, {}}};
  ASSERT_TRUE(testing_support::awaitFuture(images.batchInsertImages(rows, project)));

  // Only the analysis hook reaches the engine. The two hooks before it answer at once, and the
  // last one is a plain check that the file exists.
  SpSmartPickAnalysisService service(
      images, {[] { return true; }, [] { return done(); },
               [](const QString& path, const SpSmartPickAnalysisParams& params) {
                 return spAnalyzeImageForSmartPick(path, params);
               },
               [](const QString& path) { return QFileInfo(path).isFile(); }});
  QFuture<std::optional<QString>> run =
      service.runForProject([] { return false; }, [] { return done(); }, {}, project, SpSmartPickSettings{});
  // The run is expected to end with no value although one photo fails: that failure shows in the
  // photo's own state, checked below.
  EXPECT_EQ(testing_support::awaitResult(run, 60000), std::nullopt);

  const QList<SpImage> stored = testing_support::awaitResult(images.getProjectImagesPickOrder(project));
  ASSERT_EQ(stored.size(), 4);
  EXPECT_EQ(stored[0].analysisState, SpImageAnalysisState::done);
  EXPECT_TRUE(stored[0].aiOverexposure);  // the white third
  EXPECT_FALSE(stored[2].aiOverexposure);
  // The copy has the same hash: one of the two is kept, the other marked.
  EXPECT_NE(stored[0].aiDuplicate, stored[1].aiDuplicate);
  EXPECT_FALSE(stored[2].aiDuplicate);
  EXPECT_EQ(stored[3].analysisState, SpImageAnalysisState::failed);
  ASSERT_TRUE(testing_support::awaitFuture(projects.updateProjectStats(project)));
  std::printf("database with the marks: %s\n", qPrintable(dbPath));
  // Removes the folder of the project, not outDir(), so the database file stays. The result is
  // dereferenced unchecked, which relies on the project created above still being in the database.
  QDir(testing_support::awaitResult(projects.getProject(project))->path).removeRecursively();
  await(clearBasicModels());
}

}  // namespace
}  // namespace zv
