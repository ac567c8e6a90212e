#include "controller/portrait_retouch/pr_photo_order.h"

#include "data/portrait_retouch/xmp_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

class PrOrder : public ::testing::Test {
 protected:
  // A photo file of `bytes` bytes modified at `modified` (ms).
  PrImage photo(qint64 id, const QString& name, int bytes, qint64 modified, std::optional<qint64> shoot = {},
                std::optional<qint64> storedSize = {}) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    f.flush();  // a later flush would move the time again
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(modified), QFileDevice::FileModificationTime);
    f.close();
    return PrImage{id, 1, path, storedSize, shoot};
  }
  void sidecar(qint64 id, qint64 modified) {
    QDir().mkpath(XmpUtil::xmpDir(project()));
    QFile f(XmpUtil::xmpPath(project(), id));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(modified), QFileDevice::FileModificationTime);
  }
  QString project() const { return dir.filePath(QStringLiteral("project")); }
  QTemporaryDir dir;
};

TEST_F(PrOrder, SortsByEachKeyWithTiesInImportOrder) {
  const qint64 t = 1700000000000;
  const QList<PrImage> photos = {
      photo(10, QStringLiteral("IMG_2.jpg"), 300, t + 3000, std::nullopt, 0),
      photo(11, QStringLiteral("IMG_10.jpg"), 100, t + 1000, t + 5000),
      photo(12, QStringLiteral("img_1.jpg"), 200, t + 2000, std::nullopt, 50),
      photo(13, QStringLiteral("img_01.jpg"), 200, t + 2000, std::nullopt, 50),
  };
  sidecar(10, t + 9000);
  sidecar(12, t + 8000);
  struct Case {
    PrSortField field;
    bool ascending;
    QList<int> order;
  };
  const Case cases[] = {
      {PrSortField::FileName, true, {2, 3, 0, 1}},  // img_1 before img_01 (fewer characters), IMG_2, IMG_10
      {PrSortField::FileName, false, {1, 0, 3, 2}},
      {PrSortField::ShootTime, true, {2, 3, 0, 1}},  // no capture time: the file's time; ties in import order
      {PrSortField::ShootTime, false, {1, 0, 2, 3}},
      {PrSortField::EditTime, true, {1, 3, 2, 0}},  // no sidecar first
      {PrSortField::FileSize, true, {2, 3, 1, 0}},   // a stored 0 reads the file length (300)
      {PrSortField::FileSize, false, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(prSortFieldLabel(c.field).toStdString() + (c.ascending ? " asc" : " desc"));
    PrPhotoOrder order;
    order.sortField = c.field;
    order.ascending = c.ascending;
    EXPECT_EQ(order.visibleIndices(photos, {}, project()), c.order);
  }
}

TEST_F(PrOrder, FiltersAndKeepsKeysUntilTheListChanges) {
  const qint64 t = 1700000000000;
  QList<PrImage> photos = {photo(1, QStringLiteral("a.jpg"), 1, t), photo(2, QStringLiteral("b.jpg"), 1, t + 10)};
  PrPhotoOrder order;
  order.filter = PrListFilter::Edited;
  EXPECT_TRUE(order.visibleIndices(photos, {}, project()).isEmpty());
  EXPECT_EQ(order.visibleIndices(photos, {2}, project()), QList<int>{1});
  order.filter = PrListFilter::NotEdited;
  EXPECT_EQ(order.visibleIndices(photos, {2}, project()), QList<int>{0});

  // Keys are kept: a later sidecar is not seen until the cache is dropped.
  order.filter = PrListFilter::All;
  order.sortField = PrSortField::EditTime;
  EXPECT_EQ(order.visibleIndices(photos, {}, project()), (QList<int>{0, 1}));
  sidecar(1, t + 99999);
  EXPECT_EQ(order.visibleIndices(photos, {}, project()), (QList<int>{0, 1}));
  order.invalidate();
  EXPECT_EQ(order.visibleIndices(photos, {}, project()), (QList<int>{1, 0}));

  QList<PrImage> resolved = photos;
  resolved[0].shootTimeMs = t;
  EXPECT_FALSE(PrPhotoOrder::samePhotoListMeta(photos, resolved));
  EXPECT_TRUE(PrPhotoOrder::samePhotoListMeta(photos, photos));
  EXPECT_FALSE(PrPhotoOrder::samePhotoListMeta(photos, photos.mid(1)));
  EXPECT_TRUE(order.visibleIndices({}, {}, project()).isEmpty());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(PrStripNeighbours, FollowTheStripsOrderAndItsEnds) {
  struct Case {
    int current;
    int count;
    std::optional<QList<int>> order;
    QList<int> expected;
  };
  const Case cases[] = {
      {1, 3, std::nullopt, {1, 2, 0}},
      {0, 3, std::nullopt, {0, 1}},
      {2, 3, std::nullopt, {2, 1}},
      {0, 1, std::nullopt, {0}},
      {2, 4, QList<int>{3, 2, 0}, {2, 0, 3}},  // sorted strip, photo 1 filtered out
      {1, 4, QList<int>{3, 2, 0}, {1}},        // hidden current: nothing beside it
      {5, 4, std::nullopt, {}},
      {0, 0, QList<int>{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prStripNeighbours(c.current, c.count, c.order), c.expected) << c.current << " of " << c.count;
  }
}

TEST(PrStripStep, MovesOnePhotoAlongTheStripsOrderAndStopsAtItsEnds) {
  struct Case {
    int current;
    QList<int> order;
    int step;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {2, {3, 2, 0}, 1, 0},              // sorted strip: the next tile, not the next index
      {2, {3, 2, 0}, -1, 3},
      {0, {3, 2, 0}, 1, std::nullopt},   // the last tile
      {3, {3, 2, 0}, -1, std::nullopt},  // the first tile
      {1, {3, 2, 0}, 1, 3},              // hidden current: Right to the first tile
      {1, {3, 2, 0}, -1, 0},             // and Left to the last
      {0, {}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prStripStep(c.current, c.order, c.step), c.expected) << c.current << " step " << c.step;
  }
}

}  // namespace
}  // namespace zv
