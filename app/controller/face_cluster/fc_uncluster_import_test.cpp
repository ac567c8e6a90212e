// Photos brought into a face project before clustering: files that are no
// readable photo are counted and named, never stored as photos.
#include "controller/face_cluster/fc_uncluster_controller.h"

#include "database/fc_db_fixture.h"
#include "future_wait.h"
#include "jpeg_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::fc {
namespace {

class FcUnclusterImport : public testing::FcDbFixture {
 protected:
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
  const QStringList paths{write(QStringLiteral("a.jpg"), jpeg()), write(QStringLiteral("cut.jpg"), jpeg().left(200)),
                          write(QStringLiteral("notes.jpg"), "meeting at nine\n"), write(QStringLiteral("b.png"), jpeg())};
  FcUnclusterController controller(Project{projectId, QStringLiteral("p")}, nullptr, &db());
  QList<FcNotice> notices;
  QObject::connect(&controller, &FcUnclusterController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(testing_support::awaitFuture(controller.importFromDroppedImagePaths(paths)));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM fc_images")).toInt(), 2);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].severity, FcNotice::Severity::Warning);
  EXPECT_EQ(notices[0].title, QStringLiteral("成功导入2张照片，2张无法读取"));
  EXPECT_EQ(notices[0].content, QStringLiteral("文件损坏或不是照片，已跳过"));
  EXPECT_EQ(notices[0].details, (QStringList{"cut.jpg（图片已损坏或格式不受支持）", "notes.jpg（不是可识别的图片）"}));
}

}  // namespace
}  // namespace zv::fc
