// The photo grid of the PDF and watermark tools, which shows no names below
// its pictures: a photo no decoder reads still says which file it is.
#include "page/tools/tool_photo_grid.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ToolPhotoGrid, AnUnreadablePhotoIsNamedOnItsTile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Two notes saved under photo names, and a name as long as a camera's.
  const QStringList photos{dir.filePath(QStringLiteral("备注.jpg")), dir.filePath(QStringLiteral("DSC_20240612_0001.jpg"))};
  for (const QString& path : photos) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("客户要求：全部精修\n");
  }
  ToolPhotoGridOptions options;
  options.columns = 4;
  ToolPhotoGrid grid(options);
  grid.resize(640, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.setPhotos(photos);
  ASSERT_EQ(grid.cellCount(), 2);
  const QList<QWidget*> cells = grid.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(cells.size(), 2);
  ASSERT_EQ(cells[0]->size(), cells[1]->size());
  // Both fail alike; only their names can tell the tiles apart.
  EXPECT_TRUE(QTest::qWaitFor([&] { return cells[0]->grab().toImage() != cells[1]->grab().toImage(); }, 10000))
      << "two unreadable tiles look the same";
}

}  // namespace
}  // namespace zv
