/*
 * Opens a PickPhotoController on a temporary project folder and checks that three things agree
 * after each change on disk: the photo list, the pp_images rows and the notices. Opening runs the
 * first scan, later file changes arrive through the folder watch, and drops go straight to
 * importDroppedPaths. Watch results come asynchronously, so the tests wait for a count or a path
 * before they read the rows. Where nothing should happen, they let events run for a while and then
 * check that the counts stand still.
 */
#include "controller/pick_photo/pick_photo_controller.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bad_photo_folder.h"
#include "user_rights_held.h"
#include "data/sqlite/sqlite_connection.h"
#include "pick/pick_controller_fixture.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::writePickJpeg;

class PickFolder : public testing_support::PickControllerFixture {
 protected:
  // Compares the path exactly as the list holds it, so build the argument with photoPath; nullptr
  // when no photo has it.
  LocalPhotoPtr photoAt(const QString& path) const {
    for (const LocalPhotoPtr& p : controller->photoList())
      if (p->path == path) return p;
    return nullptr;
  }
};

TEST_F(PickFolder, FirstScanStoresTwentyPhotosInSubfoldersAndTheWatchFollowsTheFolder) {
  for (int i = 1; i <= 20; ++i) {
    // Every third file goes to day2/raw, so 6 land there and 14 in day1. IMG_5 is 65 wide and 40
    // high, which the size check below relies on.
    writePickJpeg(photoPath(QStringLiteral("%1/IMG_%2.jpg").arg(i % 3 ? "day1" : "day2/raw").arg(i)), 60 + i, 40, i);
  }
  // Neither this cached copy nor the text file below may be counted: one lies in the cache folder,
  // the other has no image extension.
  writePickJpeg(photoPath(".zorvik_cache/9/IMG_1.jpg"));
  QFile(photoPath("notes.txt")).open(QIODevice::WriteOnly);
  int imported = 0;
  // Subscribed before the page opens, because the scan announces its import during open.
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
  // The scan reads the clock once before it measures, so every row carries the same time.
  EXPECT_EQ(value("SELECT COUNT(DISTINCT created_at) FROM pp_images").toInt(), 1) << "one batch, one time";
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), 20);

  // A copied file joins once its writer closed it, not when it was created.
  QFile copy(photoPath("day2/new.jpg"));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  QFile source(photoPath("day1/IMG_1.jpg"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  // Only the first 100 bytes are on disk here and the file is still open, so the list must stay at
  // 20.
  copy.write(bytes.left(100));
  copy.flush();
  testing_support::processPendingEvents(20);
  EXPECT_EQ(c.photoList().size(), 20);
  copy.write(bytes.mid(100));
  copy.close();
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 21; }));
  EXPECT_EQ(c.totalCount(), 21);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE name = 'new.jpg'").toInt(), 1);
  // The copy has the pixels of IMG_1, which was written 60 + 1 wide.
  EXPECT_EQ(value("SELECT width FROM pp_images WHERE name = 'new.jpg'").toInt(), 61);
  // So does one copied as Qt copies, written unnamed and linked in whole:
  // it is never closed under its name.
  ASSERT_TRUE(QFile::copy(photoPath("day1/IMG_1.jpg"), photoPath("day2/linked.jpg")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 22; })) << c.photoList().size();
  // Taken away again so that the counts below go on from 21.
  ASSERT_TRUE(QFile::remove(photoPath("day2/linked.jpg")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 21; }));

  // The retouch cache and rewritten files add nothing; a deleted file goes with its row.
  writePickJpeg(photoPath(".zorvik_cache/9/IMG_2.jpg"));
  writePickJpeg(photoPath("day1/.preview/IMG_3.jpg"));
  // This path is already listed, so handleNewFile stops at its lookup and adds no second row.
  writePickJpeg(photoPath("day1/IMG_1.jpg"), 10, 10);
  ASSERT_TRUE(QFile::remove(photoPath("day1/IMG_2.jpg")));
  // Of all these changes only the deletion counts: 21 - 1 = 20.
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 20; }));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE name = 'IMG_2.jpg'").toInt(), 0);
  EXPECT_EQ(c.totalCount(), 20);

  // A folder moved in brings its photos; one moved out takes them.
  writePickJpeg(tempPath("outside/a.jpg"));
  writePickJpeg(tempPath("outside/b.jpg"));
  ASSERT_TRUE(QDir().rename(tempPath("outside"), photoPath("moved")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 22; }));
  // Seven photos leave with day2, the six in raw and new.jpg: 22 - 7 = 15.
  ASSERT_TRUE(QDir().rename(photoPath("day2"), tempPath("day2")));
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 15; })) << c.photoList().size();
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 15);

  // Closed: the watch stops.
  c.onClose();
  writePickJpeg(photoPath("late.jpg"));
  testing_support::processPendingEvents(20);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 15);
}

TEST_F(PickFolder, APhotoRenamedOrMovedWhileThePageIsOpenKeepsItsRowAndMarks) {
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "d.jpg", "e.jpg", "f.jpg"}) writePickJpeg(photoPath(name), 40, 30);
  // A rename does not create the folder it moves into, so the target has to exist beforehand.
  QDir().mkpath(photoPath("other"));
  const PpProject project = makeProject();
  open(project);
  // Marked as a customer leaves them; a reopen reads them from the rows.
  ASSERT_TRUE(awaitFuture(db().runWrite([](SqliteConnection& c) {
    // Written straight to the table behind the controller's back, so the photos of the first open
    // don't know these marks.
    c.execute(QStringLiteral("UPDATE pp_images SET status = 1, stars = 4, flag = 1, tags = 't1,t2', remark = '加急'"));
  })));
  PickPhotoController& c = open(project);
  ASSERT_EQ(c.photoList().size(), 6);

  // A file manager's move across devices: a copy with the same size and
  // time outside, the original deleted, the copy moved back under a new name.
  const auto copyDeleteAndBringBack = [this](const QString& from, const QString& to) {
    const QString outside = tempPath("outside.jpg");
    if (!QFile::copy(from, outside)) return false;
    QFile copy(outside);
    // ReadWrite keeps the copied bytes; WriteOnly alone would empty the file on opening.
    if (!copy.open(QIODevice::ReadWrite) || !copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime)) {
      return false;
    }
    copy.close();
    // The original goes before the copy arrives, so the folder sees a deletion and then a new
    // name, not a single rename.
    return QFile::remove(from) && QFile::rename(outside, to);
  };
  const struct {
    const char* from;
    const char* to;
    bool viaCopy;
    bool stays;  // false: it left what the page shows
  } cases[] = {
      {"a.jpg", "a_精选.jpg", false, true},
      {"sub/c.jpg", "other/c.jpg", false, true},
      {"b.jpg", "e.jpg", false, true},  // over another photo, which went with its file
      {"d.jpg", "d2.jpg", true, true},
      {"f.jpg", ".trash/f.jpg", false, false},
  };
  QDir().mkpath(photoPath(".trash"));
  // The cases run in order on one open page, each on the folder the one before left behind.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.from);
    const QString from = photoPath(k.from);
    const QString to = photoPath(k.to);
    // Held across the move on purpose: the same object must take the new path, not a new photo
    // with copied marks.
    const LocalPhotoPtr photo = photoAt(from);
    ASSERT_NE(photo, nullptr);
    // Kept apart because the row is looked up by it after the photo has left the list.
    const qint64 id = photo->id;
    // rename(2), which replaces a file at the new name as file managers do.
    ASSERT_TRUE(k.viaCopy ? copyDeleteAndBringBack(from, to)
                          : std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0);
    if (!k.stays) {
      // A hidden folder is outside what the watch takes, so handleMoved treats this move as a
      // removal and the row goes too.
      ASSERT_TRUE(waitFor([&] { return !c.photoList().contains(photo); }));
      EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE id = ?", {id}).toInt(), 0);
      continue;
    }
    // handleMoved sets the path only after the row is updated, so once it matches, the row can be
    // queried at once.
    ASSERT_TRUE(waitFor([&] { return photo->path == to; })) << photo->path.toStdString();
    EXPECT_TRUE(c.photoList().contains(photo));
    EXPECT_EQ(photo->name, QFileInfo(to).fileName());
    EXPECT_EQ(photo->status, 1);
    EXPECT_EQ(photo->stars, 4);
    EXPECT_EQ(photo->flag, 1);
    EXPECT_EQ(photo->remark, QStringLiteral("加急"));
    // Reads the row by its old id, which shows that it was updated in place and not deleted and
    // inserted again.
    EXPECT_EQ(rows("SELECT path, name, status, stars, flag, tags, remark FROM pp_images WHERE id = ?", {id}).value(0),
              (QVariantMap{{"path", to}, {"name", QFileInfo(to).fileName()}, {"status", 1}, {"stars", 4}, {"flag", 1},
                           {"tags", "t1,t2"}, {"remark", QStringLiteral("加急")}}));
  }
  // A folder renamed takes its photos along, marks and all.
  const LocalPhotoPtr inFolder = photoAt(photoPath("other/c.jpg"));
  ASSERT_NE(inFolder, nullptr);
  ASSERT_TRUE(QDir().rename(photoPath("other"), photoPath("其他")));
  ASSERT_TRUE(waitFor([&] { return inFolder->path == photoPath("其他/c.jpg"); })) << inFolder->path.toStdString();
  EXPECT_EQ(inFolder->status, 1);
  EXPECT_EQ(value("SELECT path FROM pp_images WHERE id = ?", {inFolder->id}).toString(), photoPath("其他/c.jpg"));

  // Nothing else came or went: e.jpg's own row went with the file b.jpg replaced.
  testing_support::processPendingEvents(20);
  // Six photos less e.jpg, which was replaced, and f.jpg, which went to the hidden folder, leaves
  // four.
  ASSERT_TRUE(waitFor([&] { return value("SELECT COUNT(*) FROM pp_images").toInt() == 4; }))
      << value("SELECT COUNT(*) FROM pp_images").toInt();
  EXPECT_EQ(c.photoList().size(), 4);
  EXPECT_EQ(c.totalCount(), 4);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE status = 1 AND stars = 4").toInt(), 4);
}

TEST_F(PickFolder, AProjectFolderBelowAHiddenFolderKeepsItsPhotosAndItsOwnHiddenOnesStayOut) {
  // The root itself lies below a hidden folder and one with the cache's name. Only what comes
  // after the root counts: "a.jpg" stays, ".zorvik_cache/9/a.jpg" is left out.
  const QString root = photoPath(".stash/.zorvik_cache/婚礼");
  writePickJpeg(root + "/a.jpg");
  writePickJpeg(root + "/day2/b.jpg");
  writePickJpeg(root + "/.preview/c.jpg");
  writePickJpeg(root + "/.zorvik_cache/9/a.jpg");
  const qint64 id = addProject(QStringLiteral("藏"), root);
  PickPhotoController& c = open(*awaitResult(projects->getProject(id)));
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"}));
  writePickJpeg(root + "/day2/new.jpg");
  // Written after new.jpg, and must still be missing once the events at the end have run.
  writePickJpeg(root + "/.preview/late.jpg");
  ASSERT_TRUE(waitFor([&] { return c.photoList().size() == 3; }));
  ASSERT_TRUE(QFile::rename(root + "/a.jpg", root + "/a2.jpg"));
  ASSERT_TRUE(waitFor([&] { return names().contains("a2.jpg"); }));
  testing_support::processPendingEvents(20);
  EXPECT_EQ(names(), (QStringList{"a2.jpg", "b.jpg", "new.jpg"}));
}

TEST_F(PickFolder, APhotoWhoseSizeCannotBeReadStaysUnknownAndIsMeasuredOnTheNextOpen) {
  writePickJpeg(photoPath("a.jpg"), 80, 60);
  writePickJpeg(photoPath("b.jpg"), 30, 20);
  // Set before the page opens, since the first scan is what measures the files.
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
  // Reset so that only measurements of the second open are counted.
  measured = 0;
  PickPhotoController& again = open(project);
  // The size may arrive after open has returned, hence the wait.
  ASSERT_TRUE(waitFor([&] { return again.photoList()[1]->size == QSizeF(30, 20); }));
  EXPECT_TRUE(again.photoList()[1]->sizeMeasured);
  EXPECT_EQ(rows("SELECT width, height FROM pp_images WHERE name = 'b.jpg'").first(),
            (QVariantMap{{"width", 30}, {"height", 20}}));
  EXPECT_EQ(measured, 1) << "only the unknown one is measured again";
}

TEST_F(PickFolder, PassModeAndPickOnlyFilesShapeTheScanAndAReopenDoesNotScanAgain) {
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.jpg"}) writePickJpeg(photoPath(name));
  const PpProject project = makeProject();
  // The settings row has to be there before the page opens, because the scan picks the starting
  // status from the pass mode.
  insert("pp_project_settings", {{"project_id", project.id}, {"is_pass_mode", 1}, {"pick_mode", 0}});
  // The set limits the project to these two of the four files in the folder.
  PickPhotoController& c = open(project, QSet<QString>{photoPath("a.jpg"), photoPath("c.png")});
  EXPECT_EQ(names(), (QStringList{"a.jpg", "c.png"}));
  EXPECT_EQ(c.condition(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE status = 1").toInt(), 2);
  // The local project is a copy from before the open and keeps its old phase; the controller's own
  // copy moves on.
  EXPECT_EQ(project.pickPhase, 0);
  EXPECT_EQ(c.project().pickPhase, 1) << "every photo starts picked: the pick is under way";

  // One new file and one rewritten one, neither in the set, so handleNewFile turns both away.
  writePickJpeg(photoPath("e.jpg"));
  writePickJpeg(photoPath("d.jpg"), 20, 20);
  testing_support::processPendingEvents(20);
  c.onClose();
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 2) << "files outside the drop are not the project's";

  // No set is given this time, so a fresh scan would have found all five files; two shows that the
  // rows were read instead.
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
  // A count of 0 could also mean that nothing was written, so the time stamp is checked as well.
  EXPECT_GT(value("SELECT updated_at FROM pp_projects").toLongLong(), 1) << "statistics written";
}

TEST_F(PickFolder, ADropImportsOnlyNewExistingFilesOnce) {
  writePickJpeg(photoPath("a.jpg"));
  PickPhotoController& c = open(makeProject());
  // Lies outside the project's folder, so only the drop can bring it in, not the watch.
  const QString fresh = writePickJpeg(tempPath("drop/new.jpg"), 33, 22);
  tracked.clear();
  // Of four paths, a.jpg is already listed, the second new.jpg is a repeat and missing.jpg is
  // skipped by the screening, which leaves one.
  EXPECT_TRUE(testing_support::awaitFuture(c.importDroppedPaths({photoPath("a.jpg"), fresh, fresh, tempPath("drop/missing.jpg")}).future()));
  EXPECT_EQ(names(), (QStringList{"a.jpg", "new.jpg"}));
  EXPECT_EQ(notices, QStringList{QStringLiteral("已跳过 1 张：missing.jpg（文件不存在）")});
  // The start event counts the paths as dropped, four; the finish event counts the rows stored,
  // one.
  EXPECT_EQ(tracked, (QList<QPair<QString, int>>{{"pick_photo_task_start", 4}, {"pick_photo_import_finish", 1}}));
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), 2);
  EXPECT_FALSE(c.isImporting());

  tracked.clear();
  EXPECT_TRUE(testing_support::awaitFuture(c.importDroppedPaths({fresh}).future()));
  // This warning comes only when nothing is new and nothing was skipped either; otherwise the skip
  // notice has said enough.
  EXPECT_EQ(notices.last(), QStringLiteral("没有可导入的新照片"));
  EXPECT_EQ(tracked.size(), 1) << "only the start";
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 2);
}

// The shoot folder with ten of each bad kind dropped whole: the photos whose
// header reads join the project and its count, the rest are named once.
TEST_F(PickFolder, ADropTakesWhatTheDecodersReadAndNamesTheRest) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath("客片")));
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  // Opened while its folder is still empty, so each photo counted below came from the drop.
  PickPhotoController& c = open(makeProject());
  notices.clear();
  EXPECT_TRUE(awaitFuture(c.importDroppedPaths(folder.all()).future(), 30000));
  QStringList taken;
  // The same value of binds must go to taken and skipped, or the two expected lists would not fit
  // together.
  for (const QString& p : folder.taken(binds)) taken << QFileInfo(p).fileName();
  QStringList shown = names();
  shown.sort();
  EXPECT_EQ(shown, taken);
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), taken.size());
  const QStringList skipped = folder.skipped(binds);
  // The notice counts every skipped file but names just the first five, followed by 等.
  EXPECT_EQ(notices, QStringList{QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join("、") + " 等"});
}

// The project's folder holds the shoot with ten of each bad kind: its first
// scan takes the photos whose header reads and names the rest once, in
// order; the deleted files it never meets.
TEST_F(PickFolder, TheFirstScanTakesWhatTheDecodersReadAndNamesTheRest) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(photoPath("客片")));
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  // The notices of this open are what is tested, so they are not cleared as in the drop test.
  open(makeProject());
  QStringList taken;
  for (const QString& p : folder.taken(binds)) taken << QFileInfo(p).fileName();
  QStringList shown = names();
  shown.sort();
  EXPECT_EQ(shown, taken);
  EXPECT_EQ(value("SELECT image_count FROM pp_projects").toInt(), taken.size());
  QStringList skipped;
  // A walk of the folder can't meet a deleted file, so those entries leave both the names and the
  // expected count.
  for (const QString& s : folder.skipped(binds))
    if (!s.endsWith(QStringLiteral("（文件不存在）"))) skipped << s;
  EXPECT_EQ(notices, QStringList{QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join("、") + " 等"});
}

// The shoot with ten of each bad kind moved into the open project's folder:
// the watch takes the photos whose header reads, as the first scan does, and
// names the rest in one notice once they stop coming; the deleted files it
// never meets.
TEST_F(PickFolder, TheWatchTakesWhatTheDecodersReadAndNamesTheRest) {
  writePickJpeg(photoPath("first.jpg"));
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  PickPhotoController& c = open(makeProject());
  ASSERT_EQ(names(), QStringList{"first.jpg"});
  QList<PickNotice> told;
  // Keeps the whole notice, because the checks below need its details and its stays flag besides
  // the text.
  QObject::connect(&c, &PickPhotoController::notice, &c, [&](const PickNotice& n) { told << n; });
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath("客片")));
  // Written elsewhere and renamed in, so the shoot reaches the watch as one finished folder.
  ASSERT_TRUE(QDir().rename(tempPath("客片"), photoPath("客片")));
  QStringList taken{"first.jpg"};
  for (const QString& p : folder.taken(binds)) taken << QFileInfo(p).fileName();
  taken.sort();
  // Sorted because files screened side by side may join in any order.
  const auto shown = [&] {
    QStringList out = names();
    out.sort();
    return out;
  };
  // Both conditions are needed: the notice waits for a pause after the last skipped file, so the
  // list can be complete before it.
  ASSERT_TRUE(waitFor([&] { return shown() == taken && !told.isEmpty(); }, 30000)) << shown().join('|').toStdString();
  // Longer than the 600 ms over which the watch gathers skipped files, so a second notice would
  // have come by now.
  QTest::qWait(1500);  // nothing more joins or is told
  EXPECT_EQ(shown(), taken);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), taken.size());
  QStringList skipped;
  for (const QString& s : folder.skipped(binds))
    if (!s.endsWith(QStringLiteral("（文件不存在）"))) skipped << s;
  // With a single notice, value(1) gives an empty one, so the message can be built either way.
  ASSERT_EQ(told.size(), 1) << told.value(1).content.toStdString();
  EXPECT_TRUE(told[0].content.startsWith(QStringLiteral("已跳过 %1 张：").arg(skipped.size()))) << told[0].content.toStdString();
  EXPECT_TRUE(told[0].stays);
  QStringList listed = told[0].details;
  listed.sort();
  // Both sides are sorted, so this compares which files were named, not their order.
  skipped.sort();
  EXPECT_EQ(listed, skipped);
}

}  // namespace
}  // namespace zv
