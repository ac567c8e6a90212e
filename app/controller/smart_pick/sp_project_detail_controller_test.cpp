/*
 * Drives one project detail controller through loading, view settings, picking, export and import,
 * checking its signals, its public state and the rows it leaves in a test database. The fixture
 * owns the chain: the controller works through the analysis service, and the service through an
 * engine whose photos end when a test calls finish(). Tests usually seed rows, call open(), start
 * an operation and settle its future. Work that outlives that future, such as the pick loop or the
 * filling in of pixel sizes, is waited for separately.
 */
#include "controller/smart_pick/sp_project_detail_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "bad_photo_folder.h"
#include "user_rights_held.h"
#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "database/sp_db_fixture.h"
#include "service/smart_pick/sp_smart_pick_analysis_service.h"
#include "sp_held_engine.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

// The controller gets raw pointers to the database and the service, so the fixture must keep both
// alive until the controller is gone.
class SpDetail : public testing_support::SpDbFixture {
 protected:
  // The base runs first because the service is built on its image repository and addProject()
  // needs the open database.
  void SetUp() override {
    SpDbFixture::SetUp();
    service = std::make_unique<SpSmartPickAnalysisService>(*images, engine.ports());
    projectId = addProject(QStringLiteral("p"));
  }
  // Takes things down in reverse order of use. Events are processed between controller and service
  // so that work still queued at the controller's end runs while the service and database exist.
  void TearDown() override {
    controller.reset();
    testing_support::processPendingEvents();
    service.reset();
    SpDbFixture::TearDown();
  }
  // The controller gets a project holding only its id; name, settings and counts must come from
  // the load. Rows added before this call are seen at once, later ones need a refresh. The
  // reference is valid until the next open() or the controller's reset.
  SpProjectDetailController& open() {
    SpProject p;
    p.id = projectId;
    // The services are filled by position, so their order must match the struct. `shown` is read
    // at each call, but loopWaitMs is copied here and must be changed before open(). The final 0
    // removes the pause before the import's first check.
    controller = std::make_unique<SpProjectDetailController>(
        p, SpDetailServices{&db(), service.get(), [this] { return shown; }, loopWaitMs,
                            [this](const QString& path) { return dimensionsOf(path); }, 0});
    controller->onInit();  // loads once the event loop turns
    // The controller starts out loading, so this cannot pass before the load has run. EXPECT is
    // used because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isLoading(); }, 5000));
    testing_support::processPendingEvents();
    return *controller;
  }
  // Names run from 1.jpg to n.jpg, each row with the same extra columns.
  void addPhotos(int n, QVariantMap extra = {}) {
    for (int i = 1; i <= n; ++i) addImage(projectId, QStringLiteral("%1.jpg").arg(i), extra);
  }
  // A column name cannot be bound as an SQL parameter, so it is pasted into the text; pass
  // literals only. The row must exist, as first() needs a non-empty list, and a NULL column reads
  // as 0.
  int column(const QString& name, const char* col) {
    return rows(QStringLiteral("SELECT %1 FROM sp_images WHERE path = ?").arg(col), {"/photos/" + name})
        .first()
        .value(col)
        .toInt();
  }
  // Reads the row afresh, so tests see what was persisted and not the controller's copy. The
  // project must still exist, because the result is dereferenced unchecked.
  SpProject stored() { return *awaitResult(projects->getProject(projectId)); }
  // Sizes from the file name ("w_h_...") ; others cannot be read.
  QFuture<bridge::ImageDimensions> dimensionsOf(const QString& path) {
    QPromise<bridge::ImageDimensions> p;
    p.start();
    const QStringList parts = QFileInfo(path).fileName().split('_');
    // "4_3_a.jpg" splits into "4", "3" and "a.jpg" and gives 4 x 3. "b.CR2" has a single part and
    // fails; a first part that is no number converts to 0 and fails too.
    if (parts.size() >= 3 && parts[0].toUInt() > 0) {
      p.addResult(bridge::ImageDimensions{parts[0].toUInt(), parts[1].toUInt()});
    } else {
      p.setException(std::make_exception_ptr(std::runtime_error("unreadable")));
    }
    // Needed on both paths: a QPromise destroyed unfinished cancels its future, which would hide
    // the size or the exception.
    p.finish();
    return p.future();
  }
  // A small photo by its name: a JPEG or PNG, else a RAW's TIFF header.
  QString file(const QString& relative) {
    const QString path = tempPath(relative);
    // Creates the parent folders, so nested names such as "shoot/sub/b.CR2" work directly.
    QDir().mkpath(QFileInfo(path).path());
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("png")) {
      QImage photo(8, 6, QImage::Format_RGB32);
      photo.fill(QColor(120, 90, 60));
      EXPECT_TRUE(photo.save(path, ext == QLatin1String("png") ? "PNG" : "JPEG"));
      return path;
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The length 4 is explicit because the mark ends in a NUL byte that a plain C string would
    // drop. Any suffix other than jpg or png gets these same 64 bytes, .txt and .tiff included.
    f.write(QByteArray("II*\0", 4) + QByteArray(60, '\x01'));
    return path;
  }

  // Members are destroyed from the bottom up, so the engine outlives the service, and the service
  // the controller, even without TearDown().
  testing_support::SpHeldEngine engine;
  std::unique_ptr<SpSmartPickAnalysisService> service;
  std::unique_ptr<SpProjectDetailController> controller;
  qint64 projectId = 0;
  bool shown = true;
  // Far below the default of 180000, so a loop that never ends holds up a stop or re-run for five
  // seconds at most.
  int loopWaitMs = 5000;
};

TEST_F(SpDetail, ViewSettingsClampAndOnlyRealChangesRedraw) {
  EXPECT_EQ(SpProjectDetailController::tagFor(42), "sp-42");
  SpProjectDetailController& c = open();
  QSignalSpy redraws(&c, &SpProjectDetailController::changed);
  EXPECT_DOUBLE_EQ(c.gridThumbnailSliderT(), 0.5);
  // 0.5 already stands for the current size of 300, so neither the epoch nor the redraw count may
  // move.
  c.setGridThumbnailFromSliderT(0.5);
  c.setPickListLayout(5);  // already 1
  EXPECT_EQ(c.masonryLayoutEpoch(), 0);
  EXPECT_EQ(redraws.count(), 0);
  c.setPickThumbFit(-3);
  EXPECT_EQ(c.pickThumbFit(), 0);
  // Both this and the thumb-fit change above are real, yet together they raise the epoch by only
  // one.
  c.setPickListLayout(-1);
  EXPECT_EQ(c.pickListLayout(), 0);
  EXPECT_EQ(c.masonryLayoutEpoch(), 1);
  // The expected sizes lie on 200 + 400 * t * t with t held to 0..1: 0.75 gives 200 + 225 = 425,
  // 1.2 counts as 1 and gives 600, and the starting 300 belongs to 0.5.
  const struct {
    double t;
    int size;
  } sizes[] = {{0.75, 425}, {1.2, 600}, {0.0, 200}, {-1.0, 200}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.t);
    c.setGridThumbnailFromSliderT(s.t);
    EXPECT_EQ(c.gridThumbnailSize(), s.size);
  }
  // The loop ended at 200, so this is a real change and the fourth in size; with the one bump
  // before the loop the epoch reaches 1 + 4 = 5.
  c.setGridThumbnailFromSliderT(1.0);
  EXPECT_DOUBLE_EQ(c.gridThumbnailSliderT(), 1.0);
  EXPECT_EQ(c.masonryLayoutEpoch(), 5);  // 425, 600, 200, 600 (the second 200 changed nothing)
}

TEST_F(SpDetail, FiltersTakeManualOrAiMarksAndRefreshesIgnoreOtherProjects) {
  addImage(projectId, "m.jpg", {{"m_blur", 1}});
  addImage(projectId, "a.jpg", {{"ai_blur", 1}});
  addImage(projectId, "n.jpg");
  SpProjectDetailController& c = open();
  EXPECT_EQ(c.displayImages().size(), 3);
  c.setFilterKind(SpPhotoFilterKind::blur);
  // m.jpg counts through its manual mark and a.jpg through its AI mark; n.jpg has neither.
  EXPECT_EQ(c.displayImages().size(), 2);
  EXPECT_EQ(c.filterPhotoCount(SpPhotoFilterKind::blur), 2);
  EXPECT_EQ(c.filterPhotoCount(SpPhotoFilterKind::closedEye), 0);

  // The row goes in without an event, so the controller's list is stale until an update for its
  // own id arrives. The foreign id is sent first to show that it does not trigger the reload.
  addImage(projectId, "new.jpg");
  bus().emitEvent(events::kSpProjectUpdated, projectId + 1);
  testing_support::processPendingEvents();
  EXPECT_EQ(c.images().size(), 3);
  bus().emitEvent(events::kSpProjectUpdated, projectId);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.images().size() == 4; }, 5000));

  // A deleted row leaves everything as it was, without a redraw.
  exec("DELETE FROM sp_projects WHERE id = ?", {projectId});
  // Created after the earlier refreshes, so it counts only redraws caused by the refresh of the
  // deleted project.
  QSignalSpy redraws(&c, &SpProjectDetailController::changed);
  settle(c.refreshProject());
  EXPECT_EQ(c.images().size(), 4);
  EXPECT_EQ(redraws.count(), 0);
}

TEST_F(SpDetail, ManualMarkRecountsAndAnnounces) {
  addPhotos(2, {{"ai_blur", 1}});
  SpProjectDetailController& c = open();
  int announced = 0;
  const auto h = bus().on(events::kSpProjectUpdated, [&](const std::any&) { ++announced; });
  // Photos are held in file-name order, so first() is 1.jpg. Setting the mark to false has to
  // clear the AI mark as well, or the photo would still match the blur filter.
  settle(c.setManualFlagFromMenu(c.images().first().id, SpPhotoFilterKind::blur, false));
  // The handler captures a local by reference and must be removed before the test returns.
  bus().off(events::kSpProjectUpdated, h);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(column("1.jpg", "ai_blur"), 0);
  EXPECT_EQ(stored().normalPhotoCount, 1);
  // Counts the controller's own list: it is already refreshed when the future ends, leaving only
  // 2.jpg blurred.
  EXPECT_EQ(c.filterPhotoCount(SpPhotoFilterKind::blur), 1);
}

TEST_F(SpDetail, StartRunsToCompletedAndStopClearsOnlyAiMarks) {
  addPhotos(2, {{"m_closed_eye", 1}});
  SpProjectDetailController& c = open();
  // This future ends once the loop is launched, not when the photos are done; the loop has its own
  // future in pickLoop().
  settle(c.startSmartPick());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == 2; }, 5000));
  EXPECT_EQ(stored().pickSessionState, SpPickSessionState::running);
  // The result is filled by position; its second flag is the one that ends up in ai_blur.
  engine.finish("1.jpg", {false, true, false, false, 0});
  engine.finish("2.jpg", {false, false, false, false, 0});
  settle(c.pickLoop());
  EXPECT_EQ(stored().pickSessionState, SpPickSessionState::completed);
  EXPECT_EQ(c.pickDoneCount(), 2);
  EXPECT_EQ(column("1.jpg", "ai_blur"), 1);

  // A new start from completed runs again; a stop mid-run resets it.
  settle(c.startSmartPick());
  // `started` adds up over both runs: two photos from the first and two from this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == 4; }, 5000));
  engine.finish("1.jpg", {false, true, false, false, 0});
  // The future is kept and not settled yet, because the stop waits for the loop and the loop for
  // 2.jpg. Settling here would use up the whole loopWaitMs.
  QFuture<void> stop = c.stopSmartPick();
  // This blur result arrives after the stop was asked for, and the reset must still leave 2.jpg
  // unanalysed.
  engine.finish("2.jpg", {false, true, false, false, 0});
  settle(stop);
  const SpProject p = stored();
  EXPECT_EQ(p.pickSessionState, SpPickSessionState::notStarted);
  EXPECT_FALSE(p.pickStartedAt.has_value());
  EXPECT_EQ(column("1.jpg", "ai_blur"), 0);
  EXPECT_EQ(column("2.jpg", "analysis_state"), 0);
  EXPECT_EQ(column("1.jpg", "m_closed_eye"), 1);
  EXPECT_FALSE(c.isPickLoopRunning());
}

TEST_F(SpDetail, StartWithoutPhotosOrModelsDoesNothingButSayWhy) {
  SpProjectDetailController& c = open();
  engine.modelsReady = false;
  QSignalSpy notices(&c, &SpProjectDetailController::notice);
  settle(c.startSmartPick());
  EXPECT_EQ(notices.count(), 0);  // no photos: not even the check

  addPhotos(1, {{"ai_blur", 1}});
  // The photo was added directly to the database, so the controller would still see an empty
  // project without this refresh.
  settle(c.refreshProject());
  settle(c.startSmartPick());
  ASSERT_EQ(notices.count(), 1);
  const SpNotice n = notices.first().first().value<SpNotice>();
  EXPECT_EQ(n.title, QStringLiteral("无法开始"));
  EXPECT_EQ(n.content, QStringLiteral("人脸与闭眼所需模型未完成初始化，请先在启动流程中加载模型"));
  // The old AI mark survives, which shows that the engine check comes before any marks are
  // cleared.
  EXPECT_EQ(column("1.jpg", "ai_blur"), 1);
  EXPECT_EQ(stored().pickSessionState, SpPickSessionState::notStarted);
}

TEST_F(SpDetail, ChangedSettingsAreStoredAndRerunClearingManualMarks) {
  addPhotos(1, {{"m_blur", 1}});
  SpProjectDetailController& c = open();
  // The row's "{}" is not the defaults' text, so even these are stored.
  settle(c.applyDetectionSettingsAndReanalyze(SpSmartPickSettings{}));
  EXPECT_EQ(stored().settingsJson, SpSmartPickSettings{}.toJsonText());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == 1; }, 5000));
  // A re-run drops manual marks too, whereas a stop keeps them.
  EXPECT_EQ(column("1.jpg", "m_blur"), 0);
  engine.finish("1.jpg");
  settle(c.pickLoop());

  const int runs = int(engine.started.size());
  settle(c.applyDetectionSettingsAndReanalyze(SpSmartPickSettings{}));
  EXPECT_EQ(engine.started.size(), runs);  // equal settings: nothing
  SpSmartPickSettings strong;
  strong.closedEyeSensitivity = SpSensitivity::strong;
  settle(c.applyDetectionSettingsAndReanalyze(strong));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == runs + 1; }, 5000));
  EXPECT_FLOAT_EQ(engine.lastParams.closedEyeThreshold, 0.7f);
  // Ends the photo in flight so that the loop is over before the fixture is torn down.
  engine.finish("1.jpg");
  settle(c.pickLoop());
}

TEST_F(SpDetail, ASessionLeftRunningIsStoppedOnOpenAndClosingStopsTheLoop) {
  addPhotos(4, {{"ai_blur", 1}});
  // Writes a running session straight into the row, with no loop behind it, as if an earlier run
  // of the program had ended midway.
  exec("UPDATE sp_projects SET pick_session_state = 1, pick_started_at = 5 WHERE id = ?", {projectId});
  SpProjectDetailController& c = open();
  EXPECT_EQ(stored().pickSessionState, SpPickSessionState::notStarted);
  EXPECT_EQ(column("1.jpg", "ai_blur"), 0);

  settle(c.startSmartPick());
  // Three of the four photos are analysed at once, so 4.jpg is still waiting when the page closes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == 3; }, 5000));
  c.onClose();
  controller.reset();  // the page is gone while three photos are in flight
  // The service is still alive and stores these results without the controller: 3.jpg reaches
  // state 3, while 4.jpg is never started and stays at 0.
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) engine.finish(name);
  testing_support::processPendingEvents(20);
  EXPECT_EQ(engine.started.size(), 3);
  EXPECT_EQ(column("3.jpg", "analysis_state"), 3);
  EXPECT_EQ(column("4.jpg", "analysis_state"), 0);
}

TEST_F(SpDetail, TheRegistryReleasesAClosedPageControllerOnceItsLoopHasEnded) {
  addPhotos(4);
  SpProject p;
  p.id = projectId;
  const QString tag = SpProjectDetailController::tagFor(projectId);
  // Returns a bare pointer because the registry takes over the controller. The QPointers below
  // only watch and turn null when it is deleted.
  const auto make = [&] {
    return new SpProjectDetailController(p, SpDetailServices{&db(), service.get(), {}, loopWaitMs, {}, 0});
  };
  QPointer<SpProjectDetailController> first = make();
  // onInit() is not called here; put() sets the load going, which the wait below relies on.
  spDetailControllers().put(tag, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isLoading(); }, 5000));
  QPointer<SpProjectDetailController> second = make();
  // The first controller has no loop running, so being replaced under the same tag is enough to
  // have it deleted.
  spDetailControllers().put(tag, second);  // a stale page's controller goes
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  EXPECT_EQ(spDetailControllers().find(tag), second.data());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second->isLoading(); }, 5000));

  settle(second->startSmartPick());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.started.size() == 3; }, 5000));
  // The tag is freed at once, but the object lives on until its running loop has ended.
  spDetailControllers().remove(tag);
  EXPECT_EQ(spDetailControllers().find(tag), nullptr);
  testing_support::processPendingEvents(5);
  ASSERT_FALSE(second.isNull());  // three photos still in flight
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) engine.finish(name);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
  EXPECT_EQ(engine.started.size(), 3);
  EXPECT_EQ(column("3.jpg", "analysis_state"), 3);
}

TEST_F(SpDetail, ExportCopiesPhotosWithTheirCompanionsAndSaysSo) {
  SpProjectDetailController& c = open();
  QSignalSpy notices(&c, &SpProjectDetailController::notice);
  QSignalSpy messages(&c, &SpProjectDetailController::loadingMessage);
  QSignalSpy ended(&c, &SpProjectDetailController::loadingEnded);
  // With no photos the export ends in a notice alone, before any folder or overlay is needed.
  settle(c.exportPhotosWithOptions(tempPath("dest"), false, {}, QString()));
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices.takeFirst().first().value<SpNotice>().content, QStringLiteral("没有符合当前筛选的照片"));

  // A real CR2 beside a JPEG of the same stem in the companion folder.
  const QString raw = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
  // The checks above have already run; only the copying part depends on these sample files.
  if (!QFileInfo::exists(raw)) GTEST_SKIP() << "rawtran-doc is not installed";
  QDir().mkpath(tempPath("dest"));
  QDir().mkpath(tempPath("side"));
  // A PNG under a .JPG name will do, since the companion is found by stem and suffix.
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/doc/rawtran/IMG_5952.png"), tempPath("side/IMG_5952.JPG")));
  SpImage photo;
  photo.path = raw;
  // A path with no file behind it. It counts towards the total of 2 but adds no progress message
  // and does not fail the export.
  SpImage gone;
  gone.path = tempPath("gone.jpg");
  settle(c.exportPhotosWithOptions(tempPath("dest"), true, {photo, gone}, tempPath("side")));
  ASSERT_EQ(notices.count(), 1);
  const SpNotice done = notices.takeFirst().first().value<SpNotice>();
  // The "p" is the project's name, which the controller can know only from its load.
  const QString folder = tempPath("dest") + QStringLiteral("/p_AI挑图导出");
  EXPECT_EQ(done.title, QStringLiteral("导出完成"));
  EXPECT_EQ(done.content, QStringLiteral("已导出至 ") + folder + QStringLiteral("（含 1 个 JPG）"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"IMG_5952.CR2", "IMG_5952.JPG"}));
  EXPECT_EQ(QFileInfo(folder + "/IMG_5952.CR2").size(), QFileInfo(raw).size());
  QStringList shown;
  for (const auto& m : messages) shown << m.first().toString();
  EXPECT_EQ(shown, QStringList({"正在导出 (0/2)", "正在导出 (1/2)"}));
  EXPECT_EQ(ended.count(), 1);

  // Again: the next folder, with the same names inside.
  settle(c.exportPhotosWithOptions(tempPath("dest"), false, {photo}, QString()));
  EXPECT_EQ(QDir(folder + "_1").entryList(QDir::Files), QStringList({"IMG_5952.CR2"}));
  EXPECT_EQ(notices.takeFirst().first().value<SpNotice>().content, QStringLiteral("已导出至 ") + folder + "_1");
}

TEST_F(SpDetail, AFailedCopyStopsTheExportAndACancelStopsItQuietly) {
  SpProjectDetailController& c = open();
  QDir().mkpath(tempPath("dest"));
  // Two photos of one 255-byte name: the second's "_1" name is too long for
  // the file system, so its copy fails (as a full disk would).
  const QString longName = QString(251, u'x') + QStringLiteral(".jpg");
  const auto photo = [&](const QString& relative) {
    SpImage i;
    i.path = file(relative);
    return i;
  };
  // d.jpg stands behind the failing photo, so its absence shows that the export stops there, while
  // files already copied stay.
  const QList<SpImage> failing{photo("a.jpg"), photo("one/" + longName), photo("two/" + longName), photo("d.jpg")};
  QSignalSpy notices(&c, &SpProjectDetailController::notice);
  QSignalSpy ended(&c, &SpProjectDetailController::loadingEnded);
  settle(c.exportPhotosWithOptions(tempPath("dest"), false, failing, QString()));
  ASSERT_EQ(notices.count(), 1);
  const SpNotice failed = notices.takeFirst().first().value<SpNotice>();
  EXPECT_EQ(failed.title, QStringLiteral("导出失败"));
  EXPECT_TRUE(failed.content.startsWith(QStringLiteral("无法复制文件"))) << failed.content.toStdString();
  const QString folder = tempPath("dest") + QStringLiteral("/p_AI挑图导出");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"a.jpg", longName}));
  EXPECT_EQ(ended.count(), 1);

  // Cancelled once the fifth of twenty is copied: those five stay, nothing
  // is said, and the overlay went with the cancel.
  QList<SpImage> twenty;
  for (int i = 0; i < 20; ++i) twenty << photo(QStringLiteral("many/%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
  // Drops the signal of the failed export, so the count below belongs to the cancelled one alone.
  ended.clear();
  QObject::connect(&c, &SpProjectDetailController::loadingMessage, &c, [&c](const QString& message) {
    if (message == QStringLiteral("正在导出 (5/20)")) c.cancelExport();
  });
  settle(c.exportPhotosWithOptions(tempPath("dest"), false, twenty, QString()));
  EXPECT_EQ(QDir(folder + "_1").entryList(QDir::Files).size(), 5);
  EXPECT_EQ(notices.count(), 0);
  // The cancel releases the overlay itself, and the export's own end must not release it a second
  // time.
  EXPECT_EQ(ended.count(), 1);
}

TEST_F(SpDetail, ImportTakesAcceptedFilesWhereTheyLieAndFillsSizesLater) {
  SpProjectDetailController& c = open();
  QSignalSpy messages(&c, &SpProjectDetailController::loadingMessage);
  settle(c.importImages({file("scan.tiff"), file("notes.txt")}));
  // Neither file is accepted, so no overlay appears. scan.tiff holds the same bytes as the CR2
  // accepted below, so it is the name that decides.
  EXPECT_EQ(messages.count(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images").toInt(), 0);

  const QString root = tempPath("shoot");
  file("shoot/4_3_a.jpg");
  file("shoot/sub/b.CR2");
  file("shoot/.hidden/c.jpg");
  file("shoot/Thumbs.db");
  file("shoot/__MACOSX/d.jpg");
  file("shoot/e.tif");
  settle(c.importFromFolder(root));
  // Only 4_3_a.jpg and sub/b.CR2 remain of the six files; the others fall to a hidden folder, a
  // system name or a suffix that is not accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.images().size() == 2; }, 5000));
  QStringList shown;
  for (const auto& m : messages) shown << m.first().toString();
  EXPECT_EQ(shown, QStringList({"正在导入照片 (0/2)", "正在导入照片 (1/2)", "正在导入照片 (2/2)", "正在保存照片信息...",
                                "正在更新项目信息..."}));
  EXPECT_EQ(stored().totalPhotoCount, 2);
  // The sizes are filled in after the import's future has ended, hence the wait. b.CR2 has no
  // readable size and keeps NULL.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return value("SELECT COUNT(*) FROM sp_images WHERE width = 4 AND height = 3").toInt() == 1; }, 5000));
  EXPECT_TRUE(rows("SELECT width FROM sp_images WHERE path LIKE '%b.CR2'").first().value("width").isNull());
  EXPECT_EQ(rows("SELECT file_size FROM sp_images WHERE path LIKE '%4_3_a.jpg'").first().value("file_size").toLongLong(),
            QFileInfo(root + "/4_3_a.jpg").size());

  // The same file again is a second row; a file gone since is named.
  QSignalSpy notices(&c, &SpProjectDetailController::notice);
  settle(c.importFromDroppedImagePaths({root + "/4_3_a.jpg", root + "/gone.png"}));
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images WHERE path LIKE '%4_3_a.jpg'").toInt(), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images").toInt(), 3);
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices.first().first().value<SpNotice>().content, QStringLiteral("已跳过 1 张：gone.png（文件不存在）"));
}

// The shoot folder with ten of each bad kind, picked whole: the photos whose
// header reads are added and counted, the rest named once in order, and a
// text or an empty file named as a RAW is no RAW.
TEST_F(SpDetail, ImportAddsWhatTheDecodersTakeAndNamesTheRest) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath("客片")));
  const testing_support::UserRightsHeld rights;
  // Which files of the folder can be read depends on this answer, so both the taken and the
  // skipped lists are asked for with it.
  const bool binds = rights.binds();
  const QString rawText = tempPath("客片/IMG_0100.CR2"), rawEmpty = tempPath("客片/IMG_0101.NEF");
  QFile text(rawText);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("拍摄备注");
  text.close();
  QFile empty(rawEmpty);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // The counterpart to the two files above: the same kind of name, but with a RAW's header, so it
  // is added and accounts for the "+ 1" below.
  const QString raw = file("客片/IMG_0102.CR2");

  SpProjectDetailController& c = open();
  QSignalSpy notices(&c, &SpProjectDetailController::notice);
  settle(c.importImages(folder.all() + QStringList{rawText, rawEmpty, raw}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isLoading(); }, 5000));
  QStringList added;
  for (const QVariantMap& r : rows("SELECT path FROM sp_images ORDER BY path")) added << r.value("path").toString();
  EXPECT_EQ(added, folder.taken(binds) + QStringList{raw});
  EXPECT_EQ(stored().totalPhotoCount, folder.taken(binds).size() + 1);
  ASSERT_EQ(notices.count(), 1);
  const SpNotice told = notices.first().first().value<SpNotice>();
  const QStringList skipped =
      folder.skipped(binds) + QStringList{"IMG_0100.CR2（不是可识别的图片）", "IMG_0101.NEF（文件为空）"};
  // The text names the first five skipped files and closes with "等"; the full list travels in the
  // details.
  EXPECT_EQ(told.content, QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join("、") + " 等");
  EXPECT_EQ(told.details, skipped);
  EXPECT_TRUE(told.stays);
}

TEST_F(SpDetail, ACancelledImportAddsNoRows) {
  SpProjectDetailController& c = open();
  QStringList files;
  for (int i = 0; i < 10; ++i) files << file(QStringLiteral("in/%1.jpg").arg(i));
  QSignalSpy ended(&c, &SpProjectDetailController::loadingEnded);
  // The future is kept so that the cancel comes while the import is pending. The cancel releases
  // the overlay at once, and settling the import afterwards must not release it again.
  QFuture<void> import = c.importImages(files);
  c.cancelImport();
  EXPECT_EQ(ended.count(), 1);
  settle(import);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images").toInt(), 0);
}

}  // namespace
}  // namespace zv
