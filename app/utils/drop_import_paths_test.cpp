/*
 * Checks drop expansion, the path filter, the list-drop parsers and the folder walk against real
 * files in a temporary folder. A test lays out files with touch(), passes their paths as dropped
 * items, and compares results that names() has made relative to that folder. Many folders are
 * dropped with their mark left false, so the file system has to identify them. Expected lists are
 * compared in order, so they check sorting as well as selection.
 */
#include "utils/drop_import_paths.h"
#include "utils/import_path_filter.h"
#include "utils/project_list_pane_drop.h"
#include "utils/safe_directory_walk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Built anew for each test, so the tests share no files; the folder goes when dir_ is destroyed.
class DropImportTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& rel) const { return dir_.filePath(rel); }
  // Creates a one-byte file and returns its full path. The content is no decodable image, so the
  // tests using it rest on names and folders alone.
  QString touch(const QString& rel) {
    const QString p = path(rel);
    // Opening a file for writing does not create missing parent folders.
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return p;
  }
  // Keeps the order of `paths`, so a comparison also notices a wrong sort.
  QStringList names(const QStringList& paths) const {
    QStringList out;
    for (const QString& p : paths) out << QDir(dir_.path()).relativeFilePath(p);
    return out;
  }
  QTemporaryDir dir_;
};

TEST_F(DropImportTest, FolderDropKeepsAllowedVisibleFilesInNaturalOrder) {
  touch(QStringLiteral("shoot/a.JPG"));
  touch(QStringLiteral("shoot/b.png"));
  touch(QStringLiteral("shoot/Thumbs.db"));
  touch(QStringLiteral("shoot/.cache/c.jpg"));
  touch(QStringLiteral("shoot/sub/d.jpeg"));
  touch(QStringLiteral("shoot/sub/IMG_10.jpg"));
  touch(QStringLiteral("shoot/IMG_2.jpg"));
  touch(QStringLiteral("shoot/notes.txt"));
  // Four of the nine files must drop out: Thumbs.db, notes.txt, and those below .cache and
  // $RECYCLE.BIN.
  touch(QStringLiteral("shoot/$RECYCLE.BIN/e.jpg"));
  const QList<DroppedItem> items{{path(QStringLiteral("shoot")), false}};
  // File names alone set the order, without regard to folder or letter case: sub/d.jpeg comes
  // before IMG_2.jpg. Numbers compare by value, so IMG_2 precedes IMG_10, which plain text order
  // would reverse.
  EXPECT_EQ(names(expandPickPhotoDropItems(items)),
            (QStringList{QStringLiteral("shoot/a.JPG"), QStringLiteral("shoot/b.png"), QStringLiteral("shoot/sub/d.jpeg"),
                         QStringLiteral("shoot/IMG_2.jpg"), QStringLiteral("shoot/sub/IMG_10.jpg")}));
  // Dropped twice (once as its own file as well): each photo once.
  const QList<DroppedItem> twice{{path(QStringLiteral("shoot")), true},
                                 {path(QStringLiteral("shoot/a.JPG")), false},
                                 {path(QStringLiteral("shoot")), false}};
  // The three items yield 5 + 1 + 5 paths, which collapse to 5.
  EXPECT_EQ(expandPickPhotoDropItems(twice).size(), 5);
}

// A photo taken away between the drag and the drop stays among the dropped
// paths, for the import to name; a gone name no import takes does not.
TEST_F(DropImportTest, APhotoGoneBeforeTheDropIsKeptForTheImportToName) {
  const QString a = touch(QStringLiteral("shoot/a.jpg"));
  const QString gone = touch(QStringLiteral("shoot/gone.jpg"));
  ASSERT_TRUE(QFile::remove(gone));
  // With no file left to look at, the name decides: gone.txt fails on its extension and .gone.jpg
  // on being hidden.
  const QList<DroppedItem> items{{a, false}, {gone, false}, {path(QStringLiteral("shoot/gone.txt")), false},
                                 {path(QStringLiteral("shoot/.gone.jpg")), false}};
  EXPECT_EQ(names(expandPickPhotoDropItems(items)), (QStringList{QStringLiteral("shoot/a.jpg"), QStringLiteral("shoot/gone.jpg")}));
  EXPECT_EQ(parseInpaintListDrop({{gone, false}})->imagePaths, QStringList{gone});
}

TEST_F(DropImportTest, TheFilterAsAPathRuleTestsEverySegment) {
  // An empty path counts as one to skip.
  EXPECT_TRUE(shouldSkipPathForUserFolderImport(QString()));
  EXPECT_TRUE(shouldSkipPathForUserFolderImport(QStringLiteral("/h/.photos/set/a.jpg")));
  // The segments "." and ".." begin with a dot but are not hidden names.
  EXPECT_FALSE(shouldSkipPathForUserFolderImport(QStringLiteral("/a/./b/../c.jpg")));
  EXPECT_TRUE(shouldSkipPathForUserFolderImport(QStringLiteral("/x/System Volume Information/c.jpg")));
}

// The imports read the rule only below what the user chose: a folder kept
// below a hidden one (a backup, a synced folder) keeps its photos, whether
// it is dropped or walked, while hidden and system entries inside it stay
// out; a walked file passed on, or a file dropped on its own, is judged by
// its own name.
TEST_F(DropImportTest, AChosenFolderBelowAHiddenOneKeepsItsPhotos) {
  touch(QStringLiteral(".photos/set/a.jpg"));
  touch(QStringLiteral(".photos/set/day2/b.png"));
  touch(QStringLiteral(".photos/set/.thumbs/c.jpg"));
  // Here the system name belongs to a folder, and its contents must stay out just the same.
  touch(QStringLiteral(".photos/set/Thumbs.db/d.jpg"));
  touch(QStringLiteral(".photos/set/.e.jpg"));
  const QString root = path(QStringLiteral(".photos/set"));
  const QStringList kept{QStringLiteral(".photos/set/a.jpg"), QStringLiteral(".photos/set/day2/b.png")};
  EXPECT_EQ(names(collectImagePathsUnderRoot(root)), kept);
  // A trailing slash on the root must not change what counts as below it.
  EXPECT_EQ(names(collectImagePathsUnderRoot(root + QLatin1Char('/'))), kept);
  EXPECT_EQ(names(expandPickPhotoDropItems({{root, true}})), kept);
  EXPECT_EQ(names(expandPickPhotoDropItems({{root, false}})), kept);
  // Both files share the hidden parent .photos, which does not count; only .e.jpg is refused, for
  // its own name.
  EXPECT_EQ(names(expandPickPhotoDropItems({{path(QStringLiteral(".photos/set/a.jpg")), false},
                                            {path(QStringLiteral(".photos/set/.e.jpg")), false}})),
            QStringList{QStringLiteral(".photos/set/a.jpg")});
  QStringList walked;
  // The walk applies the same rule itself and, unlike the collected lists, also reports folders
  // such as day2.
  safeDirectoryWalk(root, [&](const WalkEntry& e) {
    walked << QDir(dir_.path()).relativeFilePath(e.path);
    return true;
  });
  // The order of the walk is not part of this check.
  walked.sort();
  EXPECT_EQ(walked, (QStringList{QStringLiteral(".photos/set/a.jpg"), QStringLiteral(".photos/set/day2"),
                                 QStringLiteral(".photos/set/day2/b.png")}));

  // The root's own segments are exempt, so .a does not count in the first two cases. "/h/.a/setx"
  // merely shares its leading text with "/h/.a/set"; it lies outside, so its .a counts and the
  // path is skipped.
  const struct {
    const char* root;
    const char* path;
    bool skipped;
  } cases[] = {
      {"/h/.a/set", "/h/.a/set/x.jpg", false},    {"/h/.a/set/", "/h/.a/set/x.jpg", false},
      {"/h/.a/set", "/h/.a/set/.b/x.jpg", true},  {"/h/.a/set", "/h/.a/setx/y.jpg", true},  // outside: judged whole
      {"/h/a/set", "/h/a/set/../.b/x.jpg", true}, {"/h/.a/set", "/h/.a/set/desktop.ini", true},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shouldSkipPathBelowRoot(QString::fromUtf8(c.root), QString::fromUtf8(c.path)), c.skipped);
  }
  // Only the last segment is judged: .a is ignored in the first case, while .x.jpg and Thumbs.db
  // are refused themselves.
  const struct {
    const char* path;
    bool skipped;
  } chosen[] = {{"/h/.a/set/x.jpg", false}, {"/h/.a/set/.x.jpg", true}, {"/h/set/Thumbs.db", true},
                {"/h/.a/./x.jpg", false},   {"", true}};
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shouldSkipFileByName(QString::fromUtf8(c.path)), c.skipped);
  }
}

TEST_F(DropImportTest, LinksAreNotFollowedAndLoopsDoNotHang) {
  touch(QStringLiteral("root/a.jpg"));
  touch(QStringLiteral("elsewhere/outside.jpg"));
  // This link points back at its own parent, so a walk that followed it would find root again at
  // each level.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("root")), path(QStringLiteral("root/loop"))));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("root/linked"))));
  // A link to a file is left out too, even though its target is importable.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("root/a.jpg")), path(QStringLiteral("root/alias.jpg"))));
  EXPECT_EQ(names(expandPickPhotoDropItems({{path(QStringLiteral("root")), false}})),
            QStringList{QStringLiteral("root/a.jpg")});

  // Links are reported to the visitor but not entered: loop, linked and alias.jpg make 3.
  // Following loop would meet them again and raise the count.
  int links = 0;
  safeDirectoryWalk(path(QStringLiteral("root")), [&](const WalkEntry& e) {
    if (e.kind == WalkEntry::Kind::Link) ++links;
    return true;
  });
  EXPECT_EQ(links, 3);
}

TEST_F(DropImportTest, UnreadableFolderContributesNothingAndTheRestImports) {
  touch(QStringLiteral("mix/ok.jpg"));
  touch(QStringLiteral("mix/locked/hidden.jpg"));
  // An empty permission set takes away reading and entering for the owner as well.
  QFile::setPermissions(path(QStringLiteral("mix/locked")), QFileDevice::Permissions());
  const QStringList found = names(expandPickPhotoDropItems({{path(QStringLiteral("mix")), false}}));
  // Restored before the checks, so the temporary folder can be removed whatever they find.
  QFile::setPermissions(path(QStringLiteral("mix/locked")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(found.contains(QStringLiteral("mix/ok.jpg")));
  // Running as root the locked folder stays readable; either way no error.
  EXPECT_LE(found.size(), 2);
}

TEST_F(DropImportTest, ExtensionSetsDecidePerList) {
  const QString raw = touch(QStringLiteral("r/IMG_1.CR3"));
  EXPECT_TRUE(isCameraRawPath(raw));
  // Pins the size of the set, so adding or removing an extension has to be reflected here.
  EXPECT_EQ(kDropExtPortraitRetouch().size(), 43);
  EXPECT_TRUE(parsePortraitRetouchListDrop({{raw, false}}).has_value());
  // The same file gives no result at all once the list takes only JPEG and PNG.
  EXPECT_FALSE(parseNamedImagePathsDrop({{raw, false}}, kJpegPngExtensions()).has_value());
}

TEST_F(DropImportTest, PickListDropOneFolderOrReject) {
  const QString a = touch(QStringLiteral("p/one/a.jpg"));
  const QString b = touch(QStringLiteral("p/one/b.jpg"));
  const QString c = touch(QStringLiteral("p/two/c.jpg"));

  // Photos from two folders give a result carrying a message, which is different from no result.
  const auto rejected = parsePickPhotoListDrop({{a, false}, {c, false}});
  ASSERT_TRUE(rejected.has_value());
  EXPECT_EQ(rejected->rejectMessage, QStringLiteral("选片项目请拖入同一文件夹内的 JPG/PNG 或整个文件夹"));

  const auto folder = parsePickPhotoListDrop({{path(QStringLiteral("p/one")), false}});
  ASSERT_TRUE(folder.has_value());
  // A whole folder sets no list of single photos; only a drop of files does.
  EXPECT_FALSE(folder->pickOnlyPaths.has_value());
  EXPECT_EQ(folder->proposedName, QStringLiteral("one"));
  EXPECT_FALSE(folder->rejectMessage.has_value());

  const auto files = parsePickPhotoListDrop({{b, false}, {a, false}});
  ASSERT_TRUE(files.has_value());
  // The files were dropped as b, a and come back sorted.
  EXPECT_EQ(files->pickOnlyPaths, (QStringList{a, b}));

  // A folder whose photos sit in sub-folders counts as several folders.
  EXPECT_TRUE(parsePickPhotoListDrop({{path(QStringLiteral("p")), false}})->rejectMessage.has_value());
  // Neither an existing folder nor an importable file name, so there is nothing to reject with a
  // message.
  EXPECT_FALSE(parsePickPhotoListDrop({{path(QStringLiteral("missing")), false}}).has_value());
}

TEST_F(DropImportTest, NamedAndRosterDropsProposeNames) {
  const QString a = touch(QStringLiteral("n/one/a.jpg"));
  const QString b = touch(QStringLiteral("n/one/b.jpg"));
  const QString c = touch(QStringLiteral("n/one/c.jpg"));
  const QString x = touch(QStringLiteral("n/B/1.jpg"));
  const QString y = touch(QStringLiteral("n/A/2.jpg"));

  EXPECT_EQ(parseInpaintListDrop({{a, false}, {b, false}, {c, false}})->proposedName, QStringLiteral("one"));
  // The files come from different folders, so the name is that of the first file in natural order:
  // 1.jpg before 2.jpg, although 2.jpg was dropped first.
  EXPECT_EQ(parseInpaintListDrop({{y, false}, {x, false}})->proposedName, QStringLiteral("1"));
  EXPECT_EQ(parseInpaintListDrop({{path(QStringLiteral("n/one")), true}})->proposedName, QStringLiteral("one"));
  // A single file also takes its folder's name, not its own.
  EXPECT_EQ(parseInpaintListDrop({{b, false}})->proposedName, QStringLiteral("one"));

  const auto roster = parseGprRosterListDrop({{x, false}, {y, false}});
  ASSERT_TRUE(roster.has_value());
  // Neither the drop order nor the bare file names decide here: A/2.jpg comes before B/1.jpg.
  EXPECT_EQ(*roster, (QStringList{y, x}));
  // The suggestion matches the folder of the first roster path, A, not that of the first dropped
  // item, B.
  EXPECT_EQ(suggestedProjectNameForGprDrop({{x, false}, {y, false}}, *roster), QStringLiteral("A"));
  EXPECT_EQ(suggestedProjectNameForGprDrop({{path(QStringLiteral("n/B")), false}}, {x}), QStringLiteral("B"));
  EXPECT_EQ(suggestedProjectNameForGprDrop({}, {}), QString());
  EXPECT_TRUE(dropItemsHaveDirectory({{a, false}, {path(QStringLiteral("n/A")), false}}));
  // An empty path is not taken for a folder.
  EXPECT_FALSE(dropItemsHaveDirectory({{a, false}, {QString(), false}}));
}

}  // namespace
}  // namespace zv
