#include "data/portrait_matting/pm_edit_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitResult;

QByteArray pmStoreRgba(int w, int h) {
  QByteArray px(w * h * 4, '\0');
  for (int i = 0; i < w * h; ++i) {
    px[i * 4] = char(i % 251);
    px[i * 4 + 1] = char(40);
    px[i * 4 + 2] = char(200);
    px[i * 4 + 3] = char(i % 2 ? 255 : 0);  // half opaque, half cut away
  }
  return px;
}

// Waits for the store and rethrows its failure here.
void pmStoreWait(QFuture<void> f) {
  if (testing_support::awaitFuture(f)) f.waitForFinished();
}

TEST(PmEditStore, CacheFileNamesFollowTheirPattern) {
  const struct {
    const char* name;
    std::optional<qint64> id;
  } cases[] = {{"preview_12.png", 12}, {"foreground_7.bin", 7}, {"preview_3.bin", 3}, {"foreground_4.png", 4},
               {"preview_.png", std::nullopt}, {"Preview_1.png", std::nullopt}, {"preview_1.PNG", std::nullopt},
               {"preview_1.png.tmp", std::nullopt}, {"xpreview_1.png", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(PmEditStore::cacheFileImageId(QString::fromLatin1(c.name)), c.id) << c.name;
}

TEST(PmEditStore, APreviewComesBackWithItsMatteAndABrokenOneDoesNot) {
  QTemporaryDir project;
  const QByteArray px = pmStoreRgba(33, 17);
  pmStoreWait(PmEditStore::savePreviewCache(project.path(), 5, 33, 17, px));
  const QImage written(PmEditStore::previewCachePath(project.path(), 5));
  EXPECT_TRUE(written.hasAlphaChannel());
  const std::optional<PmPreviewCache> back = awaitResult(PmEditStore::loadPreviewCache(project.path(), 5));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 33);
  EXPECT_EQ(back->height, 17);
  for (int i = 0; i < 33 * 17; ++i) {
    EXPECT_EQ(back->rgba[i * 4 + 3], px[i * 4 + 3]) << i;
    if (px[i * 4 + 3] != 0) {
      EXPECT_EQ(back->rgba[i * 4], px[i * 4]) << i;  // colour kept where opaque
    }
  }

  EXPECT_FALSE(awaitResult(PmEditStore::loadPreviewCache(project.path(), 6)).has_value());  // none written
  QFile cut(PmEditStore::previewCachePath(project.path(), 5));
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  cut.close();
  EXPECT_FALSE(awaitResult(PmEditStore::loadPreviewCache(project.path(), 5)).has_value());
}

TEST(PmEditStore, PruningDeletesOnlyCacheFilesOfPhotosNoLongerThere) {
  QTemporaryDir project;
  pmStoreWait(PmEditStore::pruneOrphanCaches(project.path(), {}));  // no cache folder: nothing
  const QDir cache(PmEditStore::cacheDir(project.path()));
  ASSERT_TRUE(QDir().mkpath(cache.path()));
  ASSERT_TRUE(cache.mkdir("preview_9.png"));  // a folder, not a file
  for (const char* name : {"preview_1.png", "foreground_1.bin", "preview_2.png", "foreground_3.bin", "notes.txt"}) {
    QFile f(cache.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  pmStoreWait(PmEditStore::pruneOrphanCaches(project.path(), {2}));
  QStringList left = cache.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, QStringList({"notes.txt", "preview_2.png", "preview_9.png"}));

  pmStoreWait(PmEditStore::deleteImageFiles(project.path(), 2));
  pmStoreWait(PmEditStore::pruneOrphanCaches(project.path(), {}));
  left = cache.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, QStringList({"notes.txt", "preview_9.png"}));
}

}  // namespace
}  // namespace zv
