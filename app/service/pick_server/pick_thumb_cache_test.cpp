#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "service/pick_server/pick_thumb_cache.h"

namespace zv {
namespace {

PickThumbKey key(const char* source, int edge = 800, QByteArray watermark = "wm1", qint64 mtime = 1) {
  return PickThumbKey{QString::fromLatin1(source), 1000, mtime, edge, std::move(watermark)};
}

QByteArray readAll(std::unique_ptr<QFile> f) { return f ? f->readAll() : QByteArray("<none>"); }

TEST(PickThumbCache, KeysDifferInEveryPartTheThumbnailDependsOn) {
  const QString base = PickThumbCache::fileName(key("/p/a.jpg"));
  EXPECT_EQ(PickThumbCache::fileName(key("/p/a.jpg")), base);
  EXPECT_NE(PickThumbCache::fileName(key("/p/b.jpg")), base);
  EXPECT_NE(PickThumbCache::fileName(key("/p/a.jpg", 1200)), base);
  EXPECT_NE(PickThumbCache::fileName(key("/p/a.jpg", 800, "wm2")), base);
  EXPECT_NE(PickThumbCache::fileName(key("/p/a.jpg", 800, "wm1", 2)), base);
  PickThumbKey bigger = key("/p/a.jpg");
  bigger.sourceBytes = 1001;
  EXPECT_NE(PickThumbCache::fileName(bigger), base);
}

TEST(PickThumbCache, ANewWatermarkReplacesTheOldThumbnailOfThatPhoto) {
  QTemporaryDir dir;
  PickThumbCache cache;
  const QString oldName = PickThumbCache::fileName(key("/p/a.jpg", 800, "wm1"));
  const QString otherEdge = PickThumbCache::fileName(key("/p/a.jpg", 400, "wm1"));
  const QString newName = PickThumbCache::fileName(key("/p/a.jpg", 800, "wm2"));
  ASSERT_TRUE(cache.store(dir.path(), oldName, "old", nullptr));
  ASSERT_TRUE(cache.store(dir.path(), otherEdge, "edge", nullptr));
  EXPECT_EQ(readAll(cache.open(dir.path(), oldName)), QByteArray("old"));
  ASSERT_TRUE(cache.store(dir.path(), newName, "new", nullptr));
  EXPECT_EQ(cache.open(dir.path(), oldName), nullptr);
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(oldName)));
  EXPECT_EQ(readAll(cache.open(dir.path(), newName)), QByteArray("new"));
  EXPECT_EQ(readAll(cache.open(dir.path(), otherEdge)), QByteArray("edge"));
}

TEST(PickThumbCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
  QTemporaryDir dir;
  PickThumbCache cache(25);
  const QByteArray ten(10, 'x');
  const QString a = PickThumbCache::fileName(key("/p/a.jpg"));
  const QString b = PickThumbCache::fileName(key("/p/b.jpg"));
  const QString c = PickThumbCache::fileName(key("/p/c.jpg"));
  ASSERT_TRUE(cache.store(dir.path(), a, ten, nullptr));
  ASSERT_TRUE(cache.store(dir.path(), b, ten, nullptr));
  ASSERT_NE(cache.open(dir.path(), a), nullptr);  // a is now the more recent
  ASSERT_TRUE(cache.store(dir.path(), c, ten, nullptr));
  EXPECT_LE(cache.storedBytes(), 25);
  EXPECT_EQ(cache.open(dir.path(), b), nullptr);
  EXPECT_NE(cache.open(dir.path(), a), nullptr);
  EXPECT_NE(cache.open(dir.path(), c), nullptr);

  // A later run finds the files, the oldest first to go, and keeps the
  // bound over them.
  QFile older(QDir(dir.path()).filePath(a));
  ASSERT_TRUE(older.open(QIODevice::ReadWrite));
  ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  older.close();
  PickThumbCache again(15);
  EXPECT_NE(again.open(dir.path(), c), nullptr);
  EXPECT_LE(again.storedBytes(), 15);
}

TEST(PickThumbCache, AFolderThatCannotBeWrittenSaysWhy) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PickThumbCache cache;
  QString error;
  EXPECT_FALSE(cache.store(dir.filePath(QStringLiteral("file/thumbs")), QStringLiteral("a-b.jpg"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace zv
