/*
 * Runs the image widget against a local HTTP server that answers with a two-coloured PNG, then
 * renders the widget off screen and probes single pixels. The colour split shows which part of the
 * source landed where, and a zero alpha shows that nothing was painted. The server notes each
 * request, so the fit test can also tell fetches from cache reads.
 */
#include "page/component/network_image/custom_cached_network_image.h"
#include "image_cache_testing.h"

#include "online_service/mini_http_server.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zv {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;

// Renders only what the widget paints, on transparent pixels.
QImage rendered(QWidget& widget) {
  QImage out(widget.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground keeps the window's background out, so unpainted
  // pixels stay at alpha 0.
  widget.render(&out, {}, {}, QWidget::DrawChildren);
  return out;
}

class NetworkImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listen()); }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path); }
  bool waitLoaded(CustomCachedNetworkImage& image) {
    // The spy is set up before the image is looked at; an image already there needs no signal, and
    // waiting for one would time out.
    QSignalSpy loaded(&image, &CustomCachedNetworkImage::imageChanged);
    return !image.image().isNull() || loaded.wait(10000);
  }

  TestingImageCache testCache;
  // Declared before the server, whose handler writes to it, so it is destroyed after the server.
  QStringList requested;
  standin::MiniHttpServer server{[this](const HttpRequest& r) {
    requested << r.path + QLatin1Char('?') + r.query.toString();
    if (r.path == QLatin1String("/missing.png")) return HttpResponse::json("", 404);
    HttpResponse ok;
    ok.contentType = "image/png";
    // The body is 40 x 20 whatever thumbnail width was asked for, so the expected sizes follow
    // from this and not from the request.
    ok.body = testingPng({40, 20}, Qt::red, Qt::blue);  // red left half, blue right half
    return ok;
  }};
};

TEST_F(NetworkImageTest, ThumbnailIsDrawnWithTheFit) {
  const struct {
    const char* what;
    ImageFit fit;
    QPoint probe;
    QColor expected;
  } cases[] = {
      // 40 x 20 in 20 x 20: cover shows the middle 20 columns.
      {"cover left", ImageFit::cover, {5, 10}, Qt::red},
      {"cover right", ImageFit::cover, {15, 10}, Qt::blue},
      {"cover top", ImageFit::cover, {5, 1}, Qt::red},
      // contain: 20 x 10, centred, empty above and below.
      {"contain above", ImageFit::contain, {5, 2}, Qt::transparent},
      {"contain left", ImageFit::contain, {5, 10}, Qt::red},
      // fill: squeezed to 20 x 20.
      {"fill top", ImageFit::fill, {15, 1}, Qt::blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round builds a new widget for the same address. Cover at scale 1 cuts 10 columns from
    // each side, so probe x = 5 reads source column 15 (red) and x = 15 reads column 25 (blue).
    CustomCachedNetworkImage image(url("/a.png"), 10, 20, 20, c.fit);
    ASSERT_TRUE(waitLoaded(image));
    EXPECT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(rendered(image).pixelColor(c.probe), c.expected);
  }
  // The thumbnail for the request width is fetched once and then read from the cache.
  EXPECT_EQ(requested, QStringList{"/a.png?imageMogr2/auto-orient/thumbnail/10x/q/80"});
}

TEST_F(NetworkImageTest, OneSideFollowsTheAspectRatioAndTheOvalClips) {
  CustomCachedNetworkImage banner(url("/b.png"), 600, std::nullopt, 30, ImageFit::cover);
  // Before the image arrives its aspect counts as 0, so the open side is 0.
  EXPECT_EQ(banner.size(), QSize(0, 30));
  EXPECT_TRUE(banner.fetchUrl().endsWith("thumbnail/600x/q/80"));
  ASSERT_TRUE(waitLoaded(banner));
  // 30 high at an aspect of 40 / 20 = 2 makes 60 wide.
  EXPECT_EQ(banner.size(), QSize(60, 30));
  EXPECT_EQ(banner.sizeHint(), QSize(60, 30));

  CustomCachedNetworkImage avatar(url("/b.png"), 48, 24, 24, ImageFit::cover);
  avatar.setClipOval(true);
  ASSERT_TRUE(waitLoaded(avatar));
  const QImage pixels = rendered(avatar);
  // The corners lie outside the inscribed ellipse, while (6, 12) is on its horizontal middle line
  // and inside.
  EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(pixels.pixelColor(23, 23).alpha(), 0);
  EXPECT_EQ(pixels.pixelColor(6, 12), QColor(Qt::red));

  // Scaled about the centre: contain leaves bands above and below that the
  // enlarged image covers.
  CustomCachedNetworkImage scaled(url("/b.png"), 48, 24, 24, ImageFit::contain);
  ASSERT_TRUE(waitLoaded(scaled));
  // Contain draws 24 x 12, on rows 6 to 17, so row 4 is empty. At 1.5 the height is 18, from row 3
  // to 20, and row 4 is covered.
  EXPECT_EQ(rendered(scaled).pixelColor(6, 4).alpha(), 0);
  scaled.setScale(1.5);
  EXPECT_EQ(rendered(scaled).pixelColor(6, 4), QColor(Qt::red));
  EXPECT_EQ(rendered(scaled).pixelColor(18, 4), QColor(Qt::blue));
}

TEST_F(NetworkImageTest, FailedImageLeavesItsPlaceEmpty) {
  CustomCachedNetworkImage image(url("/missing.png"), 50, 24, 24, ImageFit::cover);
  // Attached after construction, so this relies on the failure being delivered from the event loop
  // and not inside the constructor.
  QSignalSpy failed(&image, &CustomCachedNetworkImage::loadFailed);
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_TRUE(image.image().isNull());
  // Both sides were given, so the size does not depend on the image.
  EXPECT_EQ(image.size(), QSize(24, 24));
  const QImage pixels = rendered(image);
  for (const QPoint p : {QPoint(0, 0), QPoint(12, 12), QPoint(23, 23)}) EXPECT_EQ(pixels.pixelColor(p).alpha(), 0);
  EXPECT_FALSE(testCache.cache().contains(image.fetchUrl()));
}

}  // namespace
}  // namespace zv
