/*
 * Checks how project names become folder names, where each kind of project keeps its folder, and
 * which folders the guarded deletions may remove. The first two tests work on strings alone. The
 * others share a fixture that registers a temporary folder as the documents root, so the folders
 * they create and delete are real ones on disk. Expected paths are either spelled out below that
 * root's zorvik_ai folder or taken from the path getters.
 */
#include "utils/app_paths.h"

#include "utils/app_documents_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(AppPaths, SanitizeProjectDirNameTable) {
  struct Case {
    QString in;
    QString out;
  };
  // Leading dots go, each slash becomes an underscore and inner dots stay, so "../../etc" gives
  // "_.._etc". A run of spaces gives one underscore. Device names are caught in any case and with
  // an extension, but not as a mere prefix: "console" passes unchanged. A name with nothing left
  // becomes "project".
  const Case cases[] = {
      {QString(), QStringLiteral("project")},
      {QStringLiteral("..."), QStringLiteral("project")},
      {QStringLiteral(" "), QStringLiteral("_")},
      {QStringLiteral("..a.."), QStringLiteral("a")},
      {QStringLiteral("a b  c"), QStringLiteral("a_b_c")},
      {QStringLiteral("a\u3000b"), QStringLiteral("a_b")},
      {QStringLiteral("con"), QStringLiteral("_con")},
      {QStringLiteral("Con.txt"), QStringLiteral("_Con.txt")},
      {QStringLiteral("LPT9"), QStringLiteral("_LPT9")},
      {QStringLiteral("console"), QStringLiteral("console")},
      {QStringLiteral("报名照:2024?"), QStringLiteral("报名照_2024_")},
      {QStringLiteral("a*b"), QStringLiteral("a_b")},
      {QStringLiteral("../../etc"), QStringLiteral("_.._etc")},
      {QStringLiteral("x\ty\x01z"), QStringLiteral("x_y_z")},
      {QString(250, QLatin1Char('n')), QString(200, QLatin1Char('n'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(AppPaths::sanitizeProjectDirName(c.in), c.out);
  }
}

// Only the last path segment counts: the exact prefix, then digits to its end. A trailing slash is
// ignored, while "/r/fc_12/sub" fails because its last segment is "sub".
TEST(AppPaths, IdBasedFolderTest) {
  EXPECT_TRUE(AppPaths::isIdBasedProjectDir(QStringLiteral("/r/projects/fc_12"), QStringLiteral("fc_")));
  EXPECT_TRUE(AppPaths::isIdBasedProjectDir(QStringLiteral("/r/projects/fc_7/"), QStringLiteral("fc_")));
  for (const char* no : {"/r/fc_12a", "/r/fc_", "/r/FC_12", "/r/fc_12/sub", "/r/projects/Team A", "/r/xfc_1"}) {
    EXPECT_FALSE(AppPaths::isIdBasedProjectDir(QString::fromLatin1(no), QStringLiteral("fc_"))) << no;
  }
}

class AppPathsRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Cleared before registering, so that a root cached by an earlier test cannot answer for this
    // one.
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
  }
  // The temporary folder goes with the fixture, so later tests must not find its path cached.
  void TearDown() override { resetAppDocumentsPathCache(); }
  // The file inside makes the folder non-empty, so removing or emptying it has to deal with
  // contents. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  QString mk(const QString& path) {
    EXPECT_TRUE(QDir().mkpath(path));
    QFile f(path + QStringLiteral("/keep.txt"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(AppPathsRootTest, RootsAndFoldersPerKind) {
  const QString app = QDir::cleanPath(dir_.path()) + QStringLiteral("/zorvik_ai");
  EXPECT_EQ(AppPaths::getDefaultProjectsRoot(), app + QStringLiteral("/projects"));
  EXPECT_EQ(AppPaths::getFcProjectPathById(3), app + QStringLiteral("/projects/fc_3"));
  EXPECT_EQ(AppPaths::getGprProjectPathById(12), app + QStringLiteral("/gpr_projects/gpr_12"));
  EXPECT_EQ(AppPaths::getSpProjectPath(QStringLiteral("婚礼 A")), app + QStringLiteral("/sp_projects/婚礼_A"));
  EXPECT_EQ(AppPaths::getPickPresetWatermarkDir(5), app + QStringLiteral("/pp_pick_preset_watermark/5"));
  // The name "x" leaves no trace in the path: the id alone decides.
  EXPECT_EQ(AppPaths::getPpProjectWatermarkDir(4, QStringLiteral("x")), app + QStringLiteral("/pp_projects/pp_4/watermark"));
  // A same-named older project's folder is never taken over.
  mk(AppPaths::getPpProjectPath(QStringLiteral("x")));
  AppPaths::ensurePpProjectDataDirs(4);
  EXPECT_TRUE(QFileInfo(app + QStringLiteral("/pp_projects/pp_4/watermark")).isDir());
  EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/pp_projects/x/watermark")));
  AppPaths::ensureIpProjectSubdirs(app + QStringLiteral("/ip_projects/ip_1"));
  EXPECT_TRUE(QFileInfo(app + QStringLiteral("/ip_projects/ip_1/edits")).isDir());
  EXPECT_TRUE(QFileInfo(app + QStringLiteral("/ip_projects/ip_1/cache")).isDir());
}

// With neither folder on disk the id path is returned; with only the legacy folder, that one; with
// both, the id folder again.
TEST_F(AppPathsRootTest, ResolvePrefersIdThenLegacyThenNewId) {
  const QString byId = AppPaths::getOgpProjectPathById(9);
  const QString legacy = AppPaths::getOgpProjectPath(QStringLiteral("Team A"));
  EXPECT_EQ(AppPaths::resolveOgpProjectPath(9, QStringLiteral("Team A")), byId);
  mk(legacy);
  EXPECT_EQ(AppPaths::resolveOgpProjectPath(9, QStringLiteral("Team A")), legacy);
  mk(byId);
  EXPECT_EQ(AppPaths::resolveOgpProjectPath(9, QStringLiteral("Team A")), byId);
}

TEST_F(AppPathsRootTest, GuardedDeletionNeverLeavesTheKindsRoot) {
  const QString fcRoot = AppPaths::getDefaultProjectsRoot();
  const QString prRoot = AppPaths::getDefaultPrProjectsRoot();
  const QString fc1 = mk(AppPaths::getFcProjectPathById(1));
  const QString pr1 = mk(AppPaths::getPrProjectPathById(1));
  const QString outside = mk(dir_.filePath(QStringLiteral("outside")));
  // Shares the root's text as a prefix, so a check without a separator after the root would let it
  // through.
  mk(fcRoot + QStringLiteral("-sibling"));

  AppPaths::deleteFcProjectDirAtPathIfExists(fcRoot);
  AppPaths::deleteFcProjectDirAtPathIfExists(fcRoot + QStringLiteral("/"));
  AppPaths::deleteFcProjectDirAtPathIfExists(pr1);
  // Begins with the root as text, yet ".." leads into another kind's root.
  AppPaths::deleteFcProjectDirAtPathIfExists(fcRoot + QStringLiteral("/../pr_projects/pr_1"));
  AppPaths::deleteFcProjectDirAtPathIfExists(fcRoot + QStringLiteral("-sibling"));
  AppPaths::deleteFcProjectDirAtPathIfExists(outside);
  AppPaths::deleteFcProjectDataDirByNameIfExists(QStringLiteral(".."));  // sanitised to "project"
  EXPECT_TRUE(QFileInfo(fc1).isDir());
  EXPECT_TRUE(QFileInfo(pr1).isDir());
  EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/keep.txt")).exists());
  EXPECT_TRUE(QFileInfo(fcRoot + QStringLiteral("-sibling")).isDir());

  // A link inside the root goes; the folder it points at stays.
  ASSERT_TRUE(QFile::link(outside, fcRoot + QStringLiteral("/fc_2")));
  AppPaths::deleteFcProjectDataDirByIdIfExists(2);
  // exists() follows links, and the target is still there, so false here means the link itself is
  // gone.
  EXPECT_FALSE(QFileInfo(fcRoot + QStringLiteral("/fc_2")).exists());
  EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/keep.txt")).exists());

  // The same guard must still let a real project folder go, contents included.
  AppPaths::deleteFcProjectDataDirByIdIfExists(1);
  AppPaths::deleteFcProjectDataDirByIdIfExists(77);  // missing: nothing
  EXPECT_FALSE(QFileInfo::exists(fc1));
  EXPECT_TRUE(QFileInfo(prRoot).isDir());
}

TEST_F(AppPathsRootTest, PrepareFreshProjectDirectoryEmptiesIt) {
  const QString folder = mk(AppPaths::getPmProjectPathById(5));
  AppPaths::prepareFreshProjectDirectory(folder);
  EXPECT_TRUE(QDir(folder).isEmpty());
  // Neither "new" nor "deeper" exists yet, so missing parents must be created too.
  AppPaths::prepareFreshProjectDirectory(folder + QStringLiteral("/new/deeper"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/new/deeper")).isDir());
}

}  // namespace
}  // namespace zv
