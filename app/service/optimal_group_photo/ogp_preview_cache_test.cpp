/*
 * Pins down the preview sizes, the choice between files on disk and the generated file names. The
 * size and name tests need no files; the lookup test creates them one at a time in a temporary
 * folder and asks again after each step.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {
namespace {

TEST(OgpPreviewCache, PreviewSizeLimitsTheLongSideToTheLargerOf3000AndHalfIt) {
  struct Case {
    qint64 w, h;
    double pw, ph;
  };
  // The cases sit around the points where the rule changes: 5999 and 6000 both still give 3000,
  // 8000 is the first whose half wins. 5000 x 1 scales to a height of 0.6, which rounds to 1, and
  // 0 x 0 counts as 1 x 1.
  for (const Case& c : {Case{2000, 1500, 2000, 1500}, Case{4000, 3000, 3000, 2250}, Case{5999, 4000, 3000, 2000},
                        Case{6000, 4000, 3000, 2000}, Case{8000, 6000, 4000, 3000}, Case{12000, 100, 6000, 50},
                        Case{5000, 1, 3000, 1}, Case{0, 0, 1, 1}}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.w).arg(c.h).toStdString());
    EXPECT_EQ(ogpPreviewContentSize(c.w, c.h), QSizeF(c.pw, c.ph));
  }
  EXPECT_EQ(ogpFusedPreviewDisplayCacheSize(std::nullopt, std::nullopt), QSizeF(800, 600));
  // One case per branch: cut to the limit, plainly doubled, raised to the minimum, and the default
  // width of 800 doubled.
  EXPECT_EQ(ogpFusedPreviewEvictDetailWidthPx(6000, 4000), 3000);
  EXPECT_EQ(ogpFusedPreviewEvictDetailWidthPx(1000, 800), 2000);
  EXPECT_EQ(ogpFusedPreviewEvictDetailWidthPx(150, 100), 400);
  EXPECT_EQ(ogpFusedPreviewEvictDetailWidthPx(std::nullopt, std::nullopt), 1600);
}

// The order of creation matters: baked comes first so that both lookups can be seen returning it
// before the fused file takes over the display.
TEST(OgpPreviewCache, DisplayAndWorkBaseFollowTheFilesThatExist) {
  QTemporaryDir dir;
  const QString project = dir.path();
  const QString own = QStringLiteral("/photos/a.jpg");
  // Neither file nor preview folder exists yet, so both lookups fall back to the photo itself.
  EXPECT_EQ(ogpPreviewDisplayPath(project, 7, own), own);
  EXPECT_EQ(ogpWorkBaseImagePath(project, 7, own), own);
  ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/.ogp_preview")));
  auto touch = [](const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  touch(ogpBakedImagePath(project, 7));
  EXPECT_EQ(ogpWorkBaseImagePath(project, 7, own), project + QStringLiteral("/.ogp_preview/baked_7.jpg"));
  EXPECT_EQ(ogpPreviewDisplayPath(project, 7, own), project + QStringLiteral("/.ogp_preview/baked_7.jpg"));
  touch(ogpFusedPreviewPath(project, 7));
  EXPECT_EQ(ogpPreviewDisplayPath(project, 7, own), project + QStringLiteral("/.ogp_preview/fused_7.jpg"));
  EXPECT_EQ(ogpBakedImageTempPath(project, 7), project + QStringLiteral("/.ogp_preview/baked_7.tmp.jpg"));
  EXPECT_EQ(ogpRetouchStrokesPath(project, 7), project + QStringLiteral("/.ogp_preview/retouch_strokes_7.json"));
}

TEST(OgpPreviewCache, MaterialPackBaseAndRawWorkingJpegNames) {
  // Upper-case extensions are lowered, formats other than PNG and .jpeg become jpg, and a name
  // that is only ".png" counts as having no extension.
  for (const auto& [source, base] : {std::pair{"/p/IMG.PNG", "/out/底图.png"}, std::pair{"/p/IMG.JPEG", "/out/底图.jpeg"},
                                     std::pair{"/p/IMG.jpg", "/out/底图.jpg"}, std::pair{"/p/IMG.tif", "/out/底图.jpg"},
                                     std::pair{"/p/IMG.CR3", "/out/底图.jpg"}, std::pair{"/p/IMG", "/out/底图.jpg"},
                                     std::pair{"/p/.png", "/out/底图.jpg"}}) {
    EXPECT_EQ(ogpMaterialPackBaseImagePath(QStringLiteral("/out"), QString::fromUtf8(source)), QString::fromUtf8(base))
        << source;
  }
  // The digest covers the whole normalised path: same names in two folders differ.
  const QString a = ogpRawWorkingJpegPath(QStringLiteral("/proj"), QStringLiteral("/a/IMG_1.CR3"));
  const QString b = ogpRawWorkingJpegPath(QStringLiteral("/proj"), QStringLiteral("/b/IMG_1.CR3"));
  EXPECT_NE(a, b);
  // The dot segments resolve to /a/IMG_1.CR3, so this spelling must reach the same file.
  EXPECT_EQ(a, ogpRawWorkingJpegPath(QStringLiteral("/proj"), QStringLiteral("/a/./x/../IMG_1.CR3")));
  EXPECT_TRUE(a.startsWith(QStringLiteral("/proj/cache/raw_")));
  // Compares lengths only: the sample name has 16 digits where the digest goes.
  EXPECT_EQ(QFileInfo(a).fileName().size(), QStringLiteral("raw_0123456789abcdef.jpg").size());
}

}  // namespace
}  // namespace zv::ogp
