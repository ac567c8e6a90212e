// The earlier versions' AI-edit previews are deleted on a worker, only those
// of the photos named; every other file of the preview folder stays.
#include "service/optimal_group_photo/ogp_legacy_preview_purge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "future_wait.h"
#include "global_pool_hold.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {
namespace {

void writeOgpPurgeFixtureFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("jpeg");
}

TEST(OgpLegacyPreviewPurge, DeletesTheNamedPhotosOldPreviewsOnAWorker) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  for (qint64 id : {1, 2, 3}) writeOgpPurgeFixtureFile(ogpLegacyAiRetouchPreviewPath(folder, id));
  writeOgpPurgeFixtureFile(ogpFusedPreviewPath(folder, 1));
  QFuture<void> purging;
  {
    testing_support::GlobalPoolHold hold;
    ASSERT_TRUE(hold.holding());
    // Photo 4 has no such file.
    purging = ogpPurgeLegacyAiRetouchPreviews(folder, {1, 2, 4});
    testing_support::processPendingEvents();
    EXPECT_FALSE(purging.isFinished());
    EXPECT_TRUE(QFile::exists(ogpLegacyAiRetouchPreviewPath(folder, 1))) << "deleted by the caller";
  }
  ASSERT_TRUE(testing_support::awaitFuture(purging));
  EXPECT_FALSE(QFile::exists(ogpLegacyAiRetouchPreviewPath(folder, 1)));
  EXPECT_FALSE(QFile::exists(ogpLegacyAiRetouchPreviewPath(folder, 2)));
  EXPECT_TRUE(QFile::exists(ogpLegacyAiRetouchPreviewPath(folder, 3)));
  EXPECT_TRUE(QFile::exists(ogpFusedPreviewPath(folder, 1)));
  EXPECT_TRUE(ogpPurgeLegacyAiRetouchPreviews(folder, {}).isFinished());
}

}  // namespace
}  // namespace zv::ogp
