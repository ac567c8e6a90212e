// Photos brought into a face project before clustering: files that are no
// readable photo are counted and named, never stored as photos.
#include "controller/face_cluster/fc_uncluster_controller.h"

#include "bad_photo_folder.h"
#include "database/fc_db_fixture.h"
#include "future_wait.h"
#include "jpeg_bytes.h"
#include "user_rights_held.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::fc {
namespace {

// Writes real files below the fixture's temporary folder, because the import under test takes
// paths and reads the bytes itself.
class FcUnclusterImport : public testing::FcDbFixture {
 protected:
  // Creates the folder when it is missing and returns the full path for the import list. A failed
  // open is recorded by EXPECT_TRUE but does not stop the test at that point.
  QString write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(tempPath(QStringLiteral("shoot")));
    QFile f(tempPath(QStringLiteral("shoot/") + name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  static QByteArray jpeg() { return testing_support::flatJpegBytes(QSize(40, 30)); }
};

TEST_F(FcUnclusterImport, ADamagedJpegAndATextFileAreNamedAndLeftOut) {
  const qint64 projectId = addProject(QStringLiteral("p"), tempPath(QStringLiteral("project")));
  // Two whole photos, one JPEG cut to its first 200 bytes and one plain text under a .jpg name.
  // The b.png holds JPEG bytes and still has to be stored, so the file name alone must not decide.
  const QStringList paths{write(QStringLiteral("a.jpg"), jpeg()), write(QStringLiteral("cut.jpg"), jpeg().left(200)),
                          write(QStringLiteral("notes.jpg"), "meeting at nine\n"), write(QStringLiteral("b.png"), jpeg())};
  // The engine is null: this import has to work without face recognition.
  FcUnclusterController controller(Project{projectId, QStringLiteral("p")}, nullptr, &db());
  QList<FcNotice> notices;
  QObject::connect(&controller, &FcUnclusterController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(testing_support::awaitFuture(controller.importFromDroppedImagePaths(paths)));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM fc_images")).toInt(), 2);
  // One notice sums up the whole import; refused files do not each raise their own.
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].severity, FcNotice::Severity::Warning);
  EXPECT_EQ(notices[0].title, QStringLiteral("成功导入2张照片，2张无法读取"));
  EXPECT_EQ(notices[0].content, QStringLiteral("文件损坏或不是照片，已跳过"));
  // The details keep the order of the dropped paths and give each refused file its own reason.
  EXPECT_EQ(notices[0].details, (QStringList{"cut.jpg（图片已损坏或格式不受支持）", "notes.jpg（不是可识别的图片）"}));
}

// The shoot folder with ten of each bad kind, dropped whole: only the whole
// photos are stored and counted, every other file named with why.
TEST_F(FcUnclusterImport, ABadFolderStoresTheWholePhotosAndNamesEveryOtherFile) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath(QStringLiteral("客片"))));
  const testing_support::UserRightsHeld rights;
  // Which files count as whole or refused depends on this flag, so both expected lists below are
  // built from the same value.
  const bool binds = rights.binds();
  const qint64 projectId = addProject(QStringLiteral("p"), tempPath(QStringLiteral("project")));
  FcUnclusterController controller(Project{projectId, QStringLiteral("p")}, nullptr, &db());
  QList<FcNotice> notices;
  QObject::connect(&controller, &FcUnclusterController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(testing_support::awaitFuture(controller.importFromDroppedImagePaths(folder.all()), 60000));
  const QStringList whole = folder.whole(binds), named = folder.refused(binds);
  // Sorting by path makes the comparison independent of the order in which the import stored the
  // rows.
  const QStringList stored = sql([](SqliteConnection& c) {
    QStringList paths;
    for (const QVariantMap& r : c.query(QStringLiteral("SELECT path FROM fc_images ORDER BY path"))) paths << r["path"].toString();
    return paths;
  });
  EXPECT_EQ(stored, whole);
  // The count kept in the project row is separate from the photo rows, so it is checked as well.
  EXPECT_EQ(value(QStringLiteral("SELECT image_count FROM fc_projects WHERE id = ?"), {projectId}).toInt(), whole.size());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("成功导入%1张照片，%2张无法读取").arg(whole.size()).arg(named.size()));
  EXPECT_EQ(notices[0].details, named);
}

}  // namespace
}  // namespace zv::fc
