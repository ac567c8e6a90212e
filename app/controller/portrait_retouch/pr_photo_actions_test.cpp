/*
 * Runs PrPhotoActions against a real PrProjectSession, a test database and photo files written
 * below a temporary folder, while small recorders stand in for the page's notices, loading overlay
 * and pickers. Each test calls open() before it touches session or actions, writes files with
 * photo(), waits for an action's future and then compares database rows, session state and
 * recorded notices. Work that may still run once a call has returned, such as the capture time
 * pass or the change of the current photo, is polled for instead of checked at once.
 */
#include "controller/portrait_retouch/pr_photo_actions.h"
#include "bad_photo_folder.h"
#include "user_rights_held.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "database/pr_db_fixture.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "utils/pr_shoot_time.h"
#include "widget_probe.h"
#include "jpeg_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::awaitResult;

class PrPhotoActionsTest : public testing_support::PrDbFixture {
 protected:
  // The base fixture goes first, since db() and tempPath() come from it. Every test starts with
  // one empty project and an empty photos folder; session and actions stay null until open().
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId = awaitResult(PrProjectRepository(db()).createProject(QStringLiteral("毕业照")));
    photos = tempPath(QStringLiteral("photos"));
    QDir().mkpath(photos);
  }
  // A whole small JPEG, as every photo of these tests unless given bytes.
  static QByteArray smallJpeg() {
    // Built once and shared by all tests, so the import size check can compare a stored fileSize
    // with smallJpeg().size().
    static const QByteArray bytes = testing_support::flatJpegBytes(QSize(16, 12));
    return bytes;
  }
  // The name may hold subfolders, as "shoot/day2/2.cr2"; they are created on the way. An existing
  // file of that name is overwritten. The file is closed when f leaves scope, so the bytes are
  // written out before a test hands the path to an import. The extension is free of the content:
  // by default a ".png" or ".cr2" holds JPEG bytes too.
  QString photo(const QString& name, const QByteArray& bytes = smallJpeg()) {
    const QString path = QDir(photos).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Builds the session on the project as stored now, then the actions on top of it. The resolver
  // argument replaces the reading of capture times; a test that passes none gets a made-up time
  // that needs no file access.
  void open(std::function<qint64(const QString&)> resolver = {}) {
    const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
    PrSessionServices s;
    s.database = &db();
    s.sidecars = &sidecars;
    session = std::make_unique<PrProjectSession>(project, s);
    ASSERT_TRUE(awaitFuture(session->open()));
    // collectFolderPhotos is left unset, so the folder tests go through the walk of
    // prCollectFolderPhotos itself.
    PrPhotoActionServices a;
    a.database = &db();
    a.notify = [this](const PrNotice& n) { notices.append(n); };
    // Both kinds of overlay write their message to the same list, and hideLoading adds "-", so
    // overlay reads as one sequence of shows and releases. The returned function logs each move of
    // the bar in progress.
    a.showLoadingWithProgress = [this](const QString& m) {
      overlay.append(m);
      return [this](int done, int total) { progress.append({done, total}); };
    };
    a.showLoading = [this](const QString& m) { overlay.append(m); };
    a.hideLoading = [this] { overlay.append(QStringLiteral("-")); };
    // The member is read when the picker is called, so a test can set pickedFolder after open()
    // and change it between two requests.
    a.pickFolder = [this] { return QtFuture::makeReadyFuture(pickedFolder); };
    a.pickPhotoFiles = [this] { return QtFuture::makeReadyFuture(pickedFiles); };
    a.resolveShootTimeMs = resolver ? resolver : [](const QString& path) { return qint64(1000 + path.size()); };
    actions = std::make_unique<PrPhotoActions>(session.get(), a);
  }
  // Reads the table afresh on each call, past the session, so a test sees what was really stored.
  QList<PrImage> rows() { return awaitResult(PrImageRepository(db()).getProjectImages(projectId)); }
  // The count kept in the project's own row, not a count of image rows; tests compare it with the
  // rows to see that imports and deletions keep the two in step.
  int imageCount() { return value(QStringLiteral("SELECT image_count FROM pr_projects WHERE id = ?"), {projectId}).toInt(); }

  qint64 projectId = 0;
  QString photos;
  XmpUtil sidecars;
  std::unique_ptr<PrProjectSession> session;
  // Declared after session and so destroyed before it, as the actions work on that session.
  std::unique_ptr<PrPhotoActions> actions;
  QList<PrNotice> notices;
  QStringList overlay;
  QList<QPair<int, int>> progress;
  QString pickedFolder;
  QStringList pickedFiles;
};

// What a newcomer's folder held besides photos: a JPEG cut off half way, a
// text file named ".jpg", an empty camera RAW name and a text one.
TEST_F(PrPhotoActionsTest, DamagedFilesAreCountedNamedAndLeftOut) {
  open();
  const QString good = photo(QStringLiteral("good.jpg"));
  // The explicit length 4 keeps the zero byte that ends the TIFF signature; a plain literal would
  // stop before it. The header is enough for this file to be imported, although the rest is
  // filler.
  const QString raw = photo(QStringLiteral("IMG_1.CR2"), QByteArray("II*\0", 4) + QByteArray(600, '\x01'));
  const QString cut = photo(QStringLiteral("cut.jpg"), smallJpeg().left(smallJpeg().size() / 2));
  const QString text = photo(QStringLiteral("notes.jpg"), "not a photo at all\n");
  const QString empty = photo(QStringLiteral("empty.CR2"), QByteArray());
  const QString textRaw = photo(QStringLiteral("readme.NEF"), "plain text\n");
  // Good and bad files are mixed on purpose: the stored rows and the list of refused names must
  // each keep the order given here.
  ASSERT_TRUE(awaitFuture(actions->importPaths({good, cut, raw, text, empty, textRaw})));
  QList<PrImage> stored = rows();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].path, good);
  EXPECT_EQ(stored[1].path, raw);
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.back().level, PrNoticeLevel::warning);
  EXPECT_EQ(notices.back().title, QStringLiteral("成功导入2张照片，4张无法读取"));
  // The names wait behind the notice's details, not in its text.
  EXPECT_EQ(notices.back().content, QStringLiteral("文件损坏或不是照片，已跳过"));
  EXPECT_EQ(notices.back().details, (QStringList{"cut.jpg（图片已损坏或格式不受支持）", "notes.jpg（不是可识别的图片）",
                                                 "empty.CR2（文件为空）", "readme.NEF（不是可识别的图片）"}));

  // Nothing readable: nothing imported, the files still named.
  notices.clear();
  // Forty bytes hold the start of a JPEG but no whole image, so this file gets the same reason as
  // cut.jpg above.
  const QString another = photo(QStringLiteral("half.jpg"), smallJpeg().left(40));
  ASSERT_TRUE(awaitFuture(actions->importPaths({another})));
  EXPECT_EQ(rows().size(), 2);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("1张照片无法读取"));
  EXPECT_EQ(notices[0].details, QStringList{"half.jpg（图片已损坏或格式不受支持）"});
}

// The shoot folder with ten of each bad kind: the whole photos are added
// and counted, every other file named with why, the cut ones too.
TEST_F(PrPhotoActionsTest, ABadFolderAddsTheWholePhotosAndNamesEveryOtherFile) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(photos + QStringLiteral("/客片")));
  // A named object, so it lives until the test ends and thus through the whole import.
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  open();
  ASSERT_TRUE(awaitFuture(actions->importPaths(folder.all()), 60000));
  // Which files count as whole depends on binds, so both lists must be asked with the same value.
  // Otherwise a file could be expected in both or in neither.
  const QStringList whole = folder.whole(binds), named = folder.refused(binds);
  QStringList stored;
  for (const PrImage& r : rows()) stored << r.path;
  // Compares the lists item by item, so the order of the rows matters as well as their content.
  EXPECT_EQ(stored, whole);
  EXPECT_EQ(imageCount(), whole.size());
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.back().title, QStringLiteral("成功导入%1张照片，%2张无法读取").arg(whole.size()).arg(named.size()));
  EXPECT_EQ(notices.back().details, named);
}

// Covers duplicates inside one import and against photos already stored. Five paths go in and
// three photos come out: the second a and the other spelling of B.png fall away.
TEST_F(PrPhotoActionsTest, ImportAddsNewPhotosOnceAndWarnsOnASingleDuplicate) {
  open();
  const QString a = photo(QStringLiteral("a.jpg"));
  const QString b = photo(QStringLiteral("B.png"));
  // No folder "sub" is created here, so this path matches B.png only once its dots are resolved as
  // text.
  const QString bSameFile = photos + QStringLiteral("/./sub/../B.png");
  const QString bOtherCase = photo(QStringLiteral("b.png"));
  ASSERT_TRUE(awaitFuture(actions->importPaths({a, b, a, bSameFile, bOtherCase})));
  QList<PrImage> stored = rows();
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[0].path, a);
  EXPECT_EQ(stored[1].path, b);
  EXPECT_EQ(stored[2].path, bOtherCase);  // letter case makes another photo
  EXPECT_EQ(stored[0].fileSize, smallJpeg().size());
  EXPECT_EQ(imageCount(), 3);
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.back().content, QStringLiteral("成功导入3张照片"));
  EXPECT_EQ(session->images().size(), 3);
  EXPECT_EQ(session->currentIndex(), 0);
  EXPECT_TRUE(overlay.isEmpty());  // fewer than 12: no overlay

  // One path that is already stored brings a notice; two such paths, further down, bring none.
  // Neither case adds a row.
  notices.clear();
  ASSERT_TRUE(awaitFuture(actions->importPaths({a})));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, QStringLiteral("照片重复了，请重新导入"));
  notices.clear();
  ASSERT_TRUE(awaitFuture(actions->importPaths({a, b})));
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(rows().size(), 3);

  // The capture times are filled in behind.
  EXPECT_TRUE(awaitCondition(
      [&] {
        // Every poll reads the rows again, because the times arrive after the import's future has
        // finished.
        for (const PrImage& p : rows()) {
          if (!p.shootTimeMs) return false;
        }
        return true;
      },
      "capture times filled"));
}

// Twelve is the smallest import that shows the overlay. The expected sequence is the import
// message, its release, the refresh message and a last release, so no overlay stays up.
TEST_F(PrPhotoActionsTest, TwelvePhotosShowTheProgressBar) {
  open();
  QStringList paths;
  for (int i = 0; i < 12; ++i) paths.append(photo(QStringLiteral("p%1.jpg").arg(i)));
  ASSERT_TRUE(awaitFuture(actions->importPaths(paths)));
  ASSERT_GE(overlay.size(), 3);
  EXPECT_EQ(overlay[0], QStringLiteral("正在导入照片"));
  EXPECT_EQ(overlay[1], QStringLiteral("-"));
  EXPECT_EQ(overlay[2], QStringLiteral("正在刷新照片列表…"));
  EXPECT_EQ(overlay.back(), QStringLiteral("-"));
  // One step per photo, ending at 12 of 12, so a full bar stands for a finished import.
  ASSERT_EQ(progress.size(), 12);
  EXPECT_EQ(progress.back(), qMakePair(12, 12));
}

// Twenty large files: every capture time is read on a worker while the
// interface thread keeps turning; a photo that is gone keeps no time.
TEST_F(PrPhotoActionsTest, TheCaptureTimePassReadsFilesOnAWorker) {
  // Atomic because the resolver runs on worker threads while the test thread reads the counters.
  std::atomic<int> onInterfaceThread{0};
  std::atomic<int> reads{0};
  QThread* ui = QThread::currentThread();
  open([&onInterfaceThread, &reads, ui](const QString& path) {
    ++reads;
    if (QThread::currentThread() == ui) ++onInterfaceThread;
    return resolveShootTimeMs(path);
  });
  QStringList paths;
  // A whole JPEG in form (markers, scan, end) whose scan is 8 MB long, so
  // the import takes it and the time read has a large file to go through.
  const QByteArray small = smallJpeg();
  // Takes off the two-byte end marker, adds 8 * 1024 * 1024 zero bytes to the scan and puts the
  // marker back. Zeros are used because a JPEG marker begins with 0xFF, so the filler cannot be
  // taken for one.
  const QByteArray large = small.left(small.size() - 2) + QByteArray(8 * 1024 * 1024, '\0') + QByteArray("\xFF\xD9", 2);
  for (int i = 0; i < 20; ++i) paths.append(photo(QStringLiteral("big%1.jpg").arg(i), large));
  const QString gone = photo(QStringLiteral("gone.jpg"));
  ASSERT_TRUE(awaitFuture(actions->importPaths(paths + QStringList{gone})));
  // Removed only after the import, which needs a readable file; the row stays and its time has to
  // remain empty.
  ASSERT_TRUE(QFile::remove(gone));
  // Waits for 20 of the 21 photos, since the removed one never gets a time. Waiting for all would
  // run into the timeout.
  const auto timed = [&] {
    const QList<PrImage> all = session->images();
    return std::count_if(all.cbegin(), all.cend(), [](const PrImage& p) { return p.shootTimeMs.has_value(); }) == 20;
  };
  // The first argument does nothing because the import has already set off the pass; only the wait
  // is measured.
  const testing_support::GapRun run = testing_support::measureEventLoopGap([] {}, timed, 60000);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(onInterfaceThread.load(), 0);
  // Twenty large files and the removed one make 21. A lower bound leaves room for a photo being
  // asked for again by a newer pass.
  EXPECT_GE(reads.load(), 21);
  EXPECT_LT(run.busiestGapMs, zv::testing_support::kFreezeBusyMs) << "wall-clock gap " << run.longestGapMs << " ms";
  // The wait looked at the session's list; this checks that the same times reached the database.
  for (const PrImage& p : rows()) EXPECT_EQ(p.shootTimeMs.has_value(), p.path != gone) << p.path.toStdString();
}

// Of the entries below "shoot" only two may arrive: 1.JPG, which shows that an upper-case
// extension counts, and day2/2.cr2, which shows that subfolders are walked.
TEST_F(PrPhotoActionsTest, FolderImportSkipsHiddenEntriesAndNeverFollowsLinks) {
  open();
  photo(QStringLiteral("shoot/1.JPG"));
  photo(QStringLiteral("shoot/day2/2.cr2"));
  photo(QStringLiteral("shoot/.hidden/3.jpg"));
  photo(QStringLiteral("shoot/.4.jpg"));
  photo(QStringLiteral("shoot/notes.txt"));
  photo(QStringLiteral("elsewhere/5.jpg"));
  // One link to a folder and one to a file, both leading to 5.jpg outside the chosen folder.
  // Following either would add a third name to the result.
  ASSERT_TRUE(QFile::link(QDir(photos).filePath(QStringLiteral("elsewhere")),
                          QDir(photos).filePath(QStringLiteral("shoot/link"))));
  ASSERT_TRUE(QFile::link(QDir(photos).filePath(QStringLiteral("elsewhere/5.jpg")),
                          QDir(photos).filePath(QStringLiteral("shoot/6.jpg"))));
  pickedFolder = QDir(photos).filePath(QStringLiteral("shoot"));
  ASSERT_TRUE(awaitFuture(actions->handleAppendRequest(QStringLiteral("folder"))));
  QStringList names;
  for (const PrImage& p : rows()) names.append(QFileInfo(p.path).fileName());
  // Sorted so that the check does not depend on the order in which the file system lists entries.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("1.JPG"), QStringLiteral("2.cr2")}));
  EXPECT_TRUE(overlay.first().startsWith(QStringLiteral("正在从 ")));

  // Only other files: the warning; a folder that is not there: its notice.
  notices.clear();
  photo(QStringLiteral("docs/readme.txt"));
  pickedFolder = QDir(photos).filePath(QStringLiteral("docs"));
  ASSERT_TRUE(awaitFuture(actions->handleAppendRequest(QStringLiteral("folder"))));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, QStringLiteral("未找到任何相应的照片文件"));
  pickedFolder = QDir(photos).filePath(QStringLiteral("gone"));
  ASSERT_TRUE(awaitFuture(actions->handleAppendRequest(QStringLiteral("folder"))));
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[1].title, QStringLiteral("目录不存在："));
}

// The steps build on each other, each starting from the current photo and selection the one before
// left behind. Indices count from 0.
TEST_F(PrPhotoActionsTest, TapsAndSelectAllDriveTheSession) {
  open();
  QStringList paths;
  for (int i = 0; i < 6; ++i) paths.append(photo(QStringLiteral("p%1.jpg").arg(i)));
  ASSERT_TRUE(awaitFuture(actions->importPaths(paths)));
  actions->handlePhotoTap(2, PrTapMode::plain);
  EXPECT_TRUE(awaitCondition([&] { return session->currentIndex() == 2; }, "photo 3 current"));
  // The range runs from the current photo 2 to 5, but 2 itself is not in the set: the current
  // photo is kept apart from the selected ones.
  actions->handlePhotoTap(5, PrTapMode::range);
  EXPECT_EQ(session->selectedIndices(), (QSet<int>{3, 4, 5}));
  // A plain tap on a selected photo swaps roles: 4 becomes current and leaves the selection, and
  // the former current photo 2 takes its place, giving {2, 3, 5}.
  actions->handlePhotoTap(4, PrTapMode::plain);
  EXPECT_TRUE(awaitCondition([&] { return session->currentIndex() == 4; }, "swap"));
  EXPECT_EQ(session->selectedIndices(), (QSet<int>{2, 3, 5}));
  actions->clearNormalSelection();
  EXPECT_TRUE(session->selectedIndices().isEmpty());
  // Clearing left photo 4 current, so select-all adds the other five and does not move the current
  // photo.
  actions->selectAll();
  EXPECT_EQ(session->currentIndex(), 4);
  EXPECT_EQ(session->selectedIndices(), (QSet<int>{0, 1, 2, 3, 5}));
}

TEST_F(PrPhotoActionsTest, DeletionRemovesRowsAndCacheButNeverThePhotos) {
  open();
  QStringList paths;
  for (int i = 0; i < 5; ++i) paths.append(photo(QStringLiteral("p%1.jpg").arg(i)));
  ASSERT_TRUE(awaitFuture(actions->importPaths(paths)));
  // Taken before the deletion, as the ids are needed afterwards to find the cache files of rows
  // that are gone.
  const QList<PrImage> before = rows();
  const QDir cache(session->cacheDir());
  QDir().mkpath(cache.path());
  for (const PrImage& p : before) {
    // An empty file is enough, since only its existence is checked later.
    QFile(cache.filePath(QStringLiteral("%1_thumb_full.jpg").arg(p.id))).open(QIODevice::WriteOnly);
  }
  // Photo 5 current, photo 4 selected; deleting from photo 4's menu takes both.
  actions->handlePhotoTap(4, PrTapMode::plain);
  ASSERT_TRUE(awaitCondition([&] { return session->currentIndex() == 4; }, "fifth current"));
  actions->handlePhotoTap(3, PrTapMode::toggle);
  // Drops the import's notice, so that the single notice expected below is the deletion's.
  notices.clear();
  ASSERT_TRUE(awaitFuture(actions->deletePhotosFromContext(3)));
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(imageCount(), 3);
  // Photos 3 and 4 are gone, the current one among them, so the last of the three left, index 2,
  // becomes current.
  EXPECT_EQ(session->currentIndex(), 2);
  EXPECT_TRUE(session->selectedIndices().isEmpty());
  EXPECT_FALSE(QFile::exists(cache.filePath(QStringLiteral("%1_thumb_full.jpg").arg(before[4].id))));
  EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("%1_thumb_full.jpg").arg(before[0].id))));
  EXPECT_TRUE(QFile::exists(paths[4]));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("删除成功"));
  EXPECT_EQ(notices[0].content, QStringLiteral("已删除 2 张照片"));

  // From the menu of a photo outside the selection: only that photo.
  actions->handlePhotoTap(1, PrTapMode::toggle);
  // Photo 1 is selected and photo 2 current, yet only photo 0 goes, which leaves two of three
  // rows.
  ASSERT_TRUE(awaitFuture(actions->deletePhotosFromContext(0)));
  EXPECT_EQ(rows().size(), 2);
}

}  // namespace
}  // namespace zv
