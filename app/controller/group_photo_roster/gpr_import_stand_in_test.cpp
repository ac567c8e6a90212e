// Person photos and returned assist-naming workbooks imported into a roster
// with the real engine and the small stand-in models (a saturated red
// square is a face).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>

#include "bad_photo_folder.h"
#include "user_rights_held.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/export/running_exports.h"
#include "service/native/face_cluster_service.h"
#include "database/gpr_db_fixture.h"
#include "roster/gpr_notice_print.h"
#include "roster/gpr_stand_in_engine.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::settle;

// A red square of [side] at (x, y) with a purple quarter that tells the
// people apart: 0 top left, 1 top right, 2 bottom left.
void paintPerson(QPainter& p, int x, int y, int side, int mark) {
  // The red square goes down first and the purple quarter over it. With side 160 the quarter is 80
  // wide; mark 1 moves it 80 to the right, mark 2 moves it 80 down, and mark 0 leaves it at (x,
  // y).
  p.fillRect(x, y, side, side, QColor(255, 0, 0));
  const int h = side / 2;
  p.fillRect(x + (mark == 1 ? h : 0), y + (mark == 2 ? h : 0), h, h, QColor(255, 0, 160));
}

// One person on a 640 frame: the square fills one cell of the detector.
QImage personPicture(int mark, int side = 640) {
  QImage img(side, side, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  // A side of 640 gives a cell of 32, so the square covers 288 to 319 both ways. The workbook
  // pictures use side 120, where the cell is 6.
  const int cell = side / 20;
  paintPerson(p, 9 * cell, 9 * cell, cell, mark);
  return img;
}

// Shared ground for the import tests: a project whose group photo already has three detected,
// unnamed faces, and a controller whose notices and last progress event are recorded. Each test
// then imports something and compares database rows, files in id_dir_ and the recorded messages.
// Mark i sits at place i from the left, so the expected seat of a person picture follows from its
// mark.
class GprImportOnStandInModels : public testing_support::GprDbFixture {
 protected:
  // Runs once for the suite, before the first SetUp, because the face detection in SetUp already
  // needs the engine.
  static void SetUpTestSuite() { testing_support::loadGprStandInEngine(); }

  void SetUp() override {
    // The base fixture comes first; tempPath, addProject and db() below rely on it.
    GprDbFixture::SetUp();
    folder_ = tempPath(QStringLiteral("gpr_roster"));
    QDir().mkpath(folder_);
    project_ = addProject(QStringLiteral("班"), folder_);
    // Three people in one row of a 3200 photo (a fifth at the detector).
    QImage img(3200, 3200, QImage::Format_RGB32);
    img.fill(QColor(20, 20, 20));
    QPainter p(&img);
    // The squares start at x 320, 1280 and 2240, all at y 1280. Being multiples of 160, they
    // shrink to whole 32 pixel cells when 3200 becomes 640, the same size as in personPicture.
    for (int i = 0; i < 3; ++i) paintPerson(p, (2 + 6 * i) * 160, 8 * 160, 160, i);
    p.end();
    const QString photo = QDir(folder_).filePath(QStringLiteral("group_photo.png"));
    ASSERT_TRUE(img.save(photo, "PNG"));
    // The group photo is entered straight into the table, so a test of the person photo import
    // does not depend on the group photo import.
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) "
         "VALUES (?, ?, 3200, 3200, 1)",
         {project_, photo});
    // Just the services these tests need are filled in. The import checks the optional hooks, such
    // as the progress dialog and the model pack, before calling them, so they may stay empty.
    GprDetailServices s;
    s.database = &db();
    s.enginesReady = [] { return true; };
    s.dialogSettleMs = 0;
    c_ = std::make_unique<GprProjectDetailController>(GprProject{project_, "班", {}, folder_}, s);
    QObject::connect(c_.get(), &GprProjectDetailController::notice,
                     [this](const GprNotice& n) { notices_.push_back(n); });
    // Progress arrives over the global bus, not from one controller, so last_ also follows a
    // second controller that a test creates. The handle is kept for TearDown.
    handle_ = bus().on(QString::fromLatin1(events::kGprProgress), [this](const std::any& payload) {
      last_ = std::any_cast<GprProgressEvent>(payload);
    });
    // The arguments are the end and then the start of the progress span. The tests rely on the
    // faces this stores, so SetUp stops here if detection fails.
    const QFuture<std::pair<bool, int>> detected = c_->detectGroupFacesAndPersist(0.93, 0.06);
    ASSERT_TRUE(awaitFuture(detected, 120000));
    ASSERT_EQ(detected.result(), (std::pair{true, 0}));
    // The controller's own list of faces is loaded again from the store before it is counted.
    settle(c_->refreshAll());
    ASSERT_EQ(c_->groupFaces().size(), 3);
    // The project's own folder, as the store resolves it.
    id_dir_ = QDir(c_->project().path).filePath(QStringLiteral("id_photos"));
    // The tests count the files in this folder, so whatever an earlier run left there has to go
    // first.
    QDir(id_dir_).removeRecursively();
  }
  void TearDown() override {
    // The bus outlives the fixture and the handler writes to last_ through this, so it is taken
    // off before anything is destroyed.
    bus().off(QString::fromLatin1(events::kGprProgress), handle_);
    // The store may have resolved the project to another folder than folder_. Its path is read
    // from the controller, so this must come before c_.reset().
    if (c_ && c_->project().path != folder_) QDir(c_->project().path).removeRecursively();
    // The controller holds a pointer to the fixture's database and must be gone before the base
    // class tears that down.
    c_.reset();
    GprDbFixture::TearDown();
  }

  // The names bound to the faces from left to right ("-" for none).
  QStringList namesLeftToRight() {
    // Ordering by x turns the row into a list that can be compared at once: names on the first two
    // faces alone give "A", "B", "-".
    QStringList out;
    for (const QVariantMap& r : rows("SELECT matched_name FROM gpr_group_face ORDER BY x")) {
      out << (r["matched_name"].isNull() ? QStringLiteral("-") : r["matched_name"].toString());
    }
    return out;
  }

  QString folder_;
  // Where the import puts its copies; it lies under the controller's project path, which can
  // differ from folder_.
  QString id_dir_;
  qint64 project_ = 0;
  std::unique_ptr<GprProjectDetailController> c_;
  // Notices pile up over the whole test. A test with a second import clears the list in between.
  QList<GprNotice> notices_;
  // Holds the newest progress event alone, which after an awaited import is its closing message.
  GprProgressEvent last_;
  EventBus::Handle handle_ = 0;
};

// The import by file name from end to end: a suffix in capitals is accepted, a text file is passed
// over silently, and the two people land on the first two faces.
TEST_F(GprImportOnStandInModels, PhotosNamedByFileNameAreCopiedAndBound) {
  const QString src = tempPath(QStringLiteral("drop"));
  QDir().mkpath(src);
  ASSERT_TRUE(personPicture(0).save(QDir(src).filePath("A.jpg"), "JPEG", 95));
  ASSERT_TRUE(personPicture(1).save(QDir(src).filePath("B.PNG"), "PNG"));
  QFile text(QDir(src).filePath("c.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("名单");
  text.close();

  const QFuture<void> run = c_->importIdPhotoPaths(
      {QDir(src).filePath("A.jpg"), QDir(src).filePath("B.PNG"), QDir(src).filePath("c.txt")},
      GprIdImportNamingMode::fileName, false);
  ASSERT_TRUE(awaitFuture(run, 120000));
  // A notice of any other severity fails the test. This also shows that c.txt is dropped by its
  // suffix, before the screening that would report it as skipped.
  for (const GprNotice& n : notices_) {
    if (n.severity != GprNotice::Severity::Success) ADD_FAILURE() << n.content.toStdString();
  }
  const QList<QVariantMap> photos = rows("SELECT display_name, stored_path, width, feature FROM gpr_id_image ORDER BY id");
  ASSERT_EQ(photos.size(), 2);
  EXPECT_EQ(photos[0]["display_name"].toString(), "A");
  EXPECT_EQ(photos[1]["display_name"].toString(), "B");
  // A copy is named by the microseconds since 1970, which have sixteen digits today, then its
  // index in the import and the suffix in lower case.
  const QRegularExpression copyName(QStringLiteral("^(\\d{16})_(\\d)\\.(jpg|png)$"));
  const QRegularExpressionMatch first = copyName.match(QFileInfo(photos[0]["stored_path"].toString()).fileName());
  const QRegularExpressionMatch second = copyName.match(QFileInfo(photos[1]["stored_path"].toString()).fileName());
  ASSERT_TRUE(first.hasMatch()) << photos[0]["stored_path"].toString().toStdString();
  ASSERT_TRUE(second.hasMatch()) << photos[1]["stored_path"].toString().toStdString();
  // Index and suffix are joined for one comparison: the first photo gives 0 and jpg, and B.PNG
  // gives 1 and png.
  EXPECT_EQ(first.captured(2) + first.captured(3), "0jpg");
  EXPECT_EQ(second.captured(2) + second.captured(3), "1png");
  // Equal times are allowed, since two copies may fall into the same microsecond; the index still
  // keeps their names apart.
  EXPECT_LE(first.captured(1).toLongLong(), second.captured(1).toLongLong());
  for (const QVariantMap& p : photos) {
    EXPECT_EQ(QFileInfo(p["stored_path"].toString()).absolutePath(), id_dir_);
    EXPECT_TRUE(QFileInfo::exists(p["stored_path"].toString()));
    EXPECT_EQ(p["width"].toInt(), 640);
    // The matching gave each its own face's feature.
    EXPECT_NE(p["feature"].toByteArray(), gprFeaturePlaceholder());
  }
  // Marks 0 and 1 match the first two faces. Nobody was imported for the third, so it stays
  // without a name.
  EXPECT_EQ(namesLeftToRight(), (QStringList{"A", "B", "-"}));
  EXPECT_EQ(last_.message, "完成");
  EXPECT_FALSE(last_.isRunning);
}

// The shoot folder with ten of each bad kind as person photos: the photos
// whose header reads become persons, the rest are named once and cost the
// import nothing; a group photo no decoder takes is refused with its reason.
TEST_F(GprImportOnStandInModels, PersonPhotosNoDecoderTakesAreNamedAndLeftOut) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath(QStringLiteral("客片"))));
  const testing_support::UserRightsHeld rights;
  // The same value goes into taken() and skipped(), so both expected lists describe the same
  // situation.
  const bool binds = rights.binds();
  ASSERT_TRUE(awaitFuture(c_->importIdPhotoPaths(folder.all(), GprIdImportNamingMode::fileName, false), 120000));
  QStringList named;
  for (const QVariantMap& r : rows("SELECT display_name FROM gpr_id_image ORDER BY id")) named << r["display_name"].toString();
  QStringList taken;
  // The import names a person by completeBaseName, so the expected names are built the same way
  // and in the same order.
  for (const QString& p : folder.taken(binds)) taken << QFileInfo(p).completeBaseName();
  EXPECT_EQ(named, taken);
  const QStringList skipped = folder.skipped(binds);
  QList<GprNotice> told;  // beside the matching's outcome
  // The matching reports its own outcome as well, so the skip notice is picked out by how its text
  // begins.
  for (const GprNotice& n : notices_)
    if (n.content.startsWith(QStringLiteral("已跳过"))) told << n;
  ASSERT_EQ(told.size(), 1);
  // The text gives the full count but just the first five entries, followed by " 等". The details
  // below carry the complete list.
  EXPECT_EQ(told[0].content, QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join("、") + " 等");
  EXPECT_EQ(told[0].details, skipped);
  EXPECT_TRUE(told[0].stays);
  EXPECT_EQ(last_.message, "完成");

  // Without this the size check below would also count the notices of the first import.
  notices_.clear();
  const QString text = folder.of(testing_support::BadPhotoFolder::Kind::text).first();
  // The file has to pass the suffix check to get this far; otherwise the notice would speak of an
  // unsupported format instead of giving the reason of the screening.
  ASSERT_TRUE(awaitFuture(c_->importGroupPhotoWithIdPhotos(text, {}), 30000));
  ASSERT_EQ(notices_.size(), 1);
  // Title and content are compared as one string: the title says that the import failed, the
  // content names the file and the reason.
  EXPECT_EQ(notices_[0].title + notices_[0].content,
            QStringLiteral("无法导入合影") + QFileInfo(text).fileName() + QStringLiteral("（不是可识别的图片）"));
  // The refusal comes before the old image and its faces are deleted from the store.
  EXPECT_EQ(c_->groupFaces().size(), 3) << "the group photo in place is kept";
}

// The engine's text recognition held until the test answers, as a batch
// of large photos keeps it busy.
class HeldOcrFaces : public FaceClusterService {
 public:
  // Records the paths, reports 0 done and hands out a future that stays open, so the import is
  // suspended until the test fills in held.
  QFuture<QList<QStringList>> ocrDetectBatch(bool, const QStringList& paths,
                                             std::function<void(const OcrBatchProgress&)> onProgress) override {
    asked = paths;
    if (onProgress) onProgress(OcrBatchProgress{0, std::uint32_t(paths.size())});
    held.start();
    return held.future();
  }
  // Filled when the import asks for the texts, which makes it the sign that the copying is over
  // and the waiting has begun.
  QStringList asked;
  // A promise finishes once, so one object of this class serves one batch.
  QPromise<QList<QStringList>> held;
};

// Quitting asks while the OCR import runs; "停止并退出" ends it once the
// engine answers, with no copy left behind and the import's person rows
// not half stored.
TEST_F(GprImportOnStandInModels, QuittingDuringAnOcrImportAsksThenLeavesNoCopiesBehind) {
  // Stops an OCR import at its most delicate point, when the copies exist but no person row refers
  // to them yet.
  const QString src = tempPath(QStringLiteral("ocr_drop"));
  QDir().mkpath(src);
  QStringList paths;
  for (int i = 0; i < 2; ++i) {
    paths << QDir(src).filePath(QStringLiteral("p%1.jpg").arg(i));
    ASSERT_TRUE(personPicture(i).save(paths.back(), "JPEG", 95));
  }
  // The test keeps its own share of the object, because it has to answer through held while the
  // controller waits.
  auto ocr = std::make_shared<HeldOcrFaces>();
  GprDetailServices s;
  s.database = &db();
  s.faces = ocr;
  s.enginesReady = [] { return true; };
  s.dialogSettleMs = 0;
  // A second controller on the same project, since the recognition service is handed over at
  // construction. Its progress still reaches last_ through the bus.
  GprProjectDetailController held(GprProject{project_, "班", {}, folder_}, s);
  // The import turns back with a warning when the controller knows no group photo, so its data is
  // loaded first.
  settle(held.refreshAll());
  RunningExports& runs = RunningExports::instance();
  // The register of running exports is shared by the whole process; an entry left by another test
  // would spoil the checks below.
  ASSERT_FALSE(runs.isRunning());
  const QFuture<void> run = held.importIdPhotoPaths(paths, GprIdImportNamingMode::ocr, true);
  // Once both paths were asked for, both copies are on disk and the import can go no further until
  // it is answered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ocr->asked.size() == 2; }, 60000));
  EXPECT_EQ(QDir(id_dir_).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(runs.describe(), QStringLiteral("合影名单人物导入（已完成 0/2 张）"));

  // The spy must be in place before the stop, or an early signal would be missed.
  QSignalSpy idle(&runs, &RunningExports::idle);
  // Stopping only requests a cancel. The import is suspended on the open future and notices the
  // request when that future finishes.
  runs.stopAll();
  EXPECT_TRUE(runs.isRunning()) << "the run ends only once the engine has answered";
  // One result holds the lines of the whole batch, with one inner list for each photo in the order
  // asked.
  ocr->held.addResult(QList<QStringList>{{QStringLiteral("张三")}, {QStringLiteral("李四")}});
  ocr->held.finish();
  ASSERT_TRUE(awaitFuture(run, 60000));
  EXPECT_EQ(idle.count(), 1);
  EXPECT_FALSE(runs.isRunning());
  // The copies were still noted as unstored, so the import removed them on its way out.
  EXPECT_TRUE(QDir(id_dir_).entryList(QDir::Files).isEmpty()) << QDir(id_dir_).entryList(QDir::Files).join(' ').toStdString();
  // Readable names did arrive, but the saving loop checks for a cancel before its first insert.
  EXPECT_TRUE(rows("SELECT id FROM gpr_id_image").isEmpty());
  EXPECT_EQ(last_.message, QStringLiteral("已取消"));
}

// Brings in a group photo together with its person photos and follows them through copying,
// detection, seating and matching.
TEST_F(GprImportOnStandInModels, AGroupPhotoDroppedWithPersonPhotosIsSeatedAndNamed) {
  const QString drop = tempPath(QStringLiteral("drop2"));
  QDir().mkpath(drop);
  const QString group = QDir(drop).filePath(QStringLiteral("Class.PNG"));
  ASSERT_TRUE(QFile::copy(QDir(folder_).filePath(QStringLiteral("group_photo.png")), group));
  // Mark 2 is passed before mark 0, so the names can only come out right if they follow the faces
  // and not the order of the paths.
  ASSERT_TRUE(personPicture(2).save(QDir(drop).filePath("丙.jpg"), "JPEG", 95));
  ASSERT_TRUE(personPicture(0).save(QDir(drop).filePath("甲.png"), "PNG"));
  // x.gif was never written. Its suffix is not accepted, so it is dropped before anything tries to
  // open it.
  const QFuture<void> run = c_->importGroupPhotoWithIdPhotos(
      group, {QDir(drop).filePath("丙.jpg"), QDir(drop).filePath("甲.png"), QDir(drop).filePath("x.gif")});
  ASSERT_TRUE(awaitFuture(run, 120000));
  for (const GprNotice& n : notices_) {
    if (n.severity != GprNotice::Severity::Success) ADD_FAILURE() << n.content.toStdString();
  }
  // The copy has the fixed base name and a lower case suffix: Class.PNG is stored as
  // group_photo.png.
  EXPECT_EQ(value("SELECT stored_path FROM gpr_group_image").toString(),
            QDir(c_->project().path).filePath(QStringLiteral("group_photo.png")));
  // COUNT on a column skips NULL, so 3 means that all three faces were given a row in the grid.
  EXPECT_EQ(value("SELECT COUNT(grid_row) FROM gpr_group_face").toInt(), 3);
  EXPECT_EQ(namesLeftToRight(), (QStringList{"甲", "-", "丙"}));
  EXPECT_EQ(value("SELECT id_photo_count FROM gpr_projects").toInt(), 2);
  EXPECT_EQ(last_.message, "完成");
  // An import that was not cancelled leaves this prompt pending for the page.
  EXPECT_TRUE(c_->pendingRowConnectPrompt());
  EXPECT_FALSE(c_->isBusy());
}

TEST_F(GprImportOnStandInModels, WithoutFacesYetTheGroupIsSearchedFirstAndEveryPhotoMatched) {
  // The group image row stays, so the import is allowed, but it has to detect the faces again
  // before it can match.
  exec("DELETE FROM gpr_group_face");
  // A person photo from earlier that never found its face.
  const QString earlier = tempPath(QStringLiteral("earlier.png"));
  ASSERT_TRUE(personPicture(2).save(earlier));
  // The placeholder feature marks a person who was not matched yet, the same value the import
  // stores for new rows.
  exec("INSERT INTO gpr_id_image (project_id, display_name, stored_path, feature, created_at) VALUES (?, '丙', ?, ?, 1)",
       {project_, earlier, gprFeaturePlaceholder()});
  settle(c_->refreshAll());
  const QString drop = tempPath(QStringLiteral("drop3"));
  QDir().mkpath(drop);
  ASSERT_TRUE(personPicture(1).save(QDir(drop).filePath("乙.jpg"), "JPEG", 95));
  const QFuture<void> run = c_->importIdPhotoPaths({QDir(drop).filePath("乙.jpg")}, GprIdImportNamingMode::fileName, false);
  ASSERT_TRUE(awaitFuture(run, 120000));
  for (const GprNotice& n : notices_) {
    if (n.severity != GprNotice::Severity::Success) ADD_FAILURE() << n.content.toStdString();
  }
  EXPECT_EQ(value("SELECT COUNT(grid_row) FROM gpr_group_face").toInt(), 3);
  // 丙 was not part of this import, yet gets the third face: after a fresh detection all person
  // photos of the project are matched, not just the new ones.
  EXPECT_EQ(namesLeftToRight(), (QStringList{"-", "乙", "丙"}));
  EXPECT_EQ(last_.message, "完成");
  EXPECT_FALSE(c_->isBusy());
}

// Adds a returned naming workbook and one common check, so that the same content can be tested in
// two forms of the file.
class GprAssistWorkbookOnStandInModels : public GprImportOnStandInModels {
 protected:
  // Sheet1 first with pictures of its own (one in the row where the naming
  // sheet has a name but no picture), then the naming sheet.
  QString writeWorkbook() {
    // The checks in this method are EXPECT, because ASSERT returns without a value and cannot be
    // used in a method that returns a string.
    const QString pics = tempPath(QStringLiteral("pics"));
    QDir().mkpath(pics);
    QStringList people;
    for (int i = 0; i < 3; ++i) {
      // The middle picture is a jpg and the others are png, so both formats are embedded in one
      // workbook.
      const QString path = QDir(pics).filePath(QStringLiteral("p%1.%2").arg(i).arg(i == 1 ? "jpg" : "png"));
      EXPECT_TRUE(personPicture(i, 120).save(path));
      people << path;
    }
    const QString stranger = QDir(pics).filePath(QStringLiteral("other.png"));
    // Plain red, so it would pass for a face if it were taken. Its width of 60 gives it away in
    // the check of the widths.
    QImage other(60, 80, QImage::Format_RGB32);
    other.fill(QColor(255, 0, 0));
    EXPECT_TRUE(other.save(stranger));
    const auto picture = [](const QString& cell, const QString& path) {
      return QJsonObject{{"cell", cell}, {"path", path}};
    };
    // A5 is the cell row that holds 丁 in the naming sheet, so mixing up the sheets would give 丁 a
    // picture and store a fourth person.
    const QJsonObject otherSheet{
        {"title", "Sheet1"},
        {"rows", QJsonArray{QJsonArray{"说明"}}},
        {"pictures", QJsonArray{picture("A2", stranger), picture("A5", stranger)}}};
    // The spaces around 姓名 here and around 丙 below show that both the heading and the names are
    // trimmed.
    const QJsonArray header{"项目ID", "座次", "头像", " 姓名 "};
    // The header is row 1, so 甲, 乙 and 丙 are rows 2 to 4 and have pictures in C2 to C4. Row 5 has
    // a name without a picture, row 6 a picture without a name.
    const QJsonObject naming{
        {"title", "协助命名"},
        {"rows", QJsonArray{header, QJsonArray{1, "1-1", QJsonValue(), "甲"}, QJsonArray{1, "1-2", QJsonValue(), "乙"},
                            QJsonArray{1, "1-3", QJsonValue(), " 丙 "}, QJsonArray{1, "", QJsonValue(), "丁"},
                            QJsonArray{1, "", QJsonValue(), QJsonValue()}}},
        {"pictures", QJsonArray{picture("C2", people[0]), picture("C3", people[1]), picture("C4", people[2]),
                                picture("C6", people[0])}}};
    const QString spec = tempPath(QStringLiteral("spec.json"));
    QFile f(spec);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{otherSheet, naming}}}).toJson());
    f.close();
    const QString out = tempPath(QStringLiteral("returned.xlsx"));
    // Waits for the script and returns its exit code, so a missing interpreter or a failing script
    // shows up here.
    EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(ZV_SOURCE_DIR) + "/tests/support/roster/make_assist_workbook.py", spec, out}),
              0);
    return out;
  }

  void expectNamedAndBound() {
    // Milder than in the photo tests: here just an error fails, while a warning or a plain remark
    // may appear.
    for (const GprNotice& n : notices_) {
      if (n.severity == GprNotice::Severity::Error) ADD_FAILURE() << n.content.toStdString();
    }
    const QList<QVariantMap> photos = rows("SELECT display_name, stored_path, width FROM gpr_id_image ORDER BY id");
    ASSERT_EQ(photos.size(), 3);
    const QStringList expected{"甲", "乙", "丙"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(photos[i]["display_name"].toString(), expected[i]);
      // The naming sheet's own pictures, never Sheet1's (60 wide); a head
      // filling its picture is framed by a quarter of its size on each side.
      const int width = photos[i]["width"].toInt();
      // A picture of 120 is kept at that size or framed by 30 on each side, which gives 180.
      EXPECT_TRUE(width == 120 || width == 180) << width;
      // The numbers in these names begin at 1, while copies of dropped photos begin at 0.
      EXPECT_TRUE(QFileInfo(photos[i]["stored_path"].toString())
                      .fileName()
                      .contains(QRegularExpression(QStringLiteral("^assist_excel_\\d+_%1\\.(jpg|png)$").arg(i + 1))));
    }
    EXPECT_EQ(namesLeftToRight(), expected);
    EXPECT_EQ(last_.message, "完成");
    // The row named 丁 had no picture; the picture without a name was passed over.
    EXPECT_EQ(QDir(id_dir_).entryList(QDir::Files).size(), 3);
  }
};

TEST_F(GprAssistWorkbookOnStandInModels, AWorkbookFromTheSpreadsheetLibraryNamesTheRightFaces) {
  const QString book = writeWorkbook();
  ASSERT_TRUE(awaitFuture(c_->importNamingExcelFromAssistExport(book), 120000));
  expectNamedAndBound();
}

// The same names and pictures after another program has written the file anew, which may lay out
// its inner parts differently.
TEST_F(GprAssistWorkbookOnStandInModels, TheSameWorkbookResavedByTheOfficeSuite) {
  const QString book = writeWorkbook();
  const QString out = tempPath(QStringLiteral("resaved"));
  QDir().mkpath(out);
  QProcess office;
  // A profile of its own keeps the conversion apart from an office that may already be running
  // under the user's profile.
  office.start(QStringLiteral("soffice"),
               {QStringLiteral("-env:UserInstallation=file://") + tempPath(QStringLiteral("office_profile")),
                "--headless", "--convert-to", "xlsx", "--outdir", out, book});
  ASSERT_TRUE(office.waitForFinished(180000));
  // The conversion keeps the base name, so the result must go into another folder than the
  // workbook it reads.
  const QString resaved = QDir(out).filePath(QStringLiteral("returned.xlsx"));
  // The process can end without having written anything, so the file itself is checked and the
  // error output shown.
  ASSERT_TRUE(QFileInfo::exists(resaved)) << office.readAllStandardError().toStdString();
  ASSERT_TRUE(awaitFuture(c_->importNamingExcelFromAssistExport(resaved), 120000));
  expectNamedAndBound();
}

}  // namespace
}  // namespace zv
