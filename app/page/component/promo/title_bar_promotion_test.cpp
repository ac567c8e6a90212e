/*
 * Tests the promotion clicks, the advertisement banner, the video carousel and the placement of
 * background pictures. The fixture replaces the external URL opener with a recorder, and its
 * tracker writes to the same order list, so a test can compare the sequence of tracking and
 * opening without starting a browser.
 */
#include "page/component/promo/animated_background.h"
#include "widget_probe.h"
#include "page/component/promo/promo_video_carousel.h"
#include "page/component/promo/title_bar_promotion_actions.h"
#include "page/component/promo/title_bar_promotion_ad_banner.h"
#include "page/component/about/version_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "image_cache_testing.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// One tracker call. props stays optional, so absent properties can be told from an empty object.
struct RecordedEvent {
  QString name, module;
  std::optional<QJsonObject> props;
};

class PromotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setExternalUrlOpenerForTesting([this](const QUrl& u) {
      order << "open";
      opened << u;
      return true;
    });
  }
  // The recorder captures this fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override { setExternalUrlOpenerForTesting({}); }
  PromotionTracker tracker() {
    return [this](const QString& n, const QString& m, const std::optional<QJsonObject>& p) {
      order << "track";
      events.push_back({n, m, p});
    };
  }
  std::vector<RecordedEvent> events;
  QList<QUrl> opened;
  QStringList order;
};

TEST_F(PromotionTest, AlbumClickIsRecordedBeforeTheBrowserOpens) {
  onAlbumPromoClicked(tracker());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app_promo_click");
  EXPECT_EQ(events[0].module, "app");
  // The expected values come from the functions the handler itself uses, so overridden settings do
  // not break the comparison.
  EXPECT_EQ(events[0].props->value("target").toString(), albumPromoTarget());
  EXPECT_EQ(events[0].props->value("url").toString(), albumPromoUrl());
  EXPECT_EQ(order, (QStringList{"track", "open"}));
  EXPECT_EQ(opened, QList<QUrl>{QUrl(albumPromoUrl())});
}

TEST_F(PromotionTest, ServiceClickHasNoPropertiesAndOpensThePromotion) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  onServicePromoClicked(&window, tracker());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].props.has_value());
  QCoreApplication::processEvents();
  ASSERT_EQ(DialogRoute::openRoutes(&window).size(), 1);
  auto* carousel = DialogRoute::openRoutes(&window).first()->findChild<PromoVideoCarousel*>();
  ASSERT_TRUE(carousel);
  // The packed videos are not beside the test program: the still stands in.
  EXPECT_FALSE(carousel->isPlaying());
  testing_support::saveScreenshot(&window, QStringLiteral("remote_pick_promotion"));
  // Closes the dialog while its window still exists; the window is a local and goes away at the
  // end of the test.
  DialogRoute::openRoutes(&window).first()->pop();
}

TEST_F(PromotionTest, AdvertisementClicksNeedAnAddress) {
  // The first text has neither scheme nor host, and the second has a scheme that is not admitted.
  // Both must return false and leave no event.
  EXPECT_FALSE(onAdBannerClicked("春季活动", "not an address", tracker()));
  EXPECT_FALSE(onAdBannerClicked("春季活动", "file:///etc/passwd", tracker()));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(onAdBannerClicked("春季活动", "https://www.example.com/spring", tracker()));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app_ad_click");
  EXPECT_EQ(events[0].props->value("ad_title").toString(), "春季活动");
  EXPECT_EQ(events[0].props->value("jump_url").toString(), "https://www.example.com/spring");

  TitleBarPromotionAdBanner untitled("", "", "https://www.example.com");
  EXPECT_EQ(untitled.toolTip(), "广告");
  TitleBarPromotionAdBanner titled("春季活动", "", "https://www.example.com");
  EXPECT_EQ(titled.toolTip(), "春季活动");
}

TEST(TitleBarAdBanner, ImageIsA600WideThumbnail30HighThatGrowsUnderThePointer) {
  // Declared before the banner, so it is in place when the banner is built and is destroyed after
  // it.
  TestingImageCache testCache;
  TitleBarPromotionAdBanner banner("春季活动", "https://cdn.example.com/ad.png", "https://www.example.com");
  CustomCachedNetworkImage* image = banner.imageView();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->fetchUrl(), "https://cdn.example.com/ad.png?imageMogr2/auto-orient/thumbnail/600x/q/80");
  EXPECT_EQ(image->fit(), ImageFit::cover);
  // Nothing stands in before the image: the banner takes no width yet.
  EXPECT_EQ(banner.sizeHint(), QSize(0, 30));
  // 200 x 60 scaled to a height of 30 is 100 wide. The change signal also sets the banner's real
  // width, without a layout or a visible window.
  banner.setImage(QImage(200, 60, QImage::Format_RGB32));
  EXPECT_EQ(banner.sizeHint(), QSize(100, 30));
  EXPECT_EQ(banner.width(), 100);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&banner, &enter);
  // The animation takes 150 ms and needs a running event loop, which qWaitFor provides; 3000 ms is
  // just the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return banner.scale() == 1.1; }, 3000));
  EXPECT_DOUBLE_EQ(image->scale(), 1.1);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&banner, &leave);
  EXPECT_TRUE(QTest::qWaitFor([&] { return banner.scale() == 1.0; }, 3000));
  EXPECT_DOUBLE_EQ(image->scale(), 1.0);
}

TEST(PromoVideoCarousel, PlaysTheThreeVideosInALoop) {
  QTemporaryDir dir;
  QList<QUrl> sources;
  for (int i = 1; i <= 3; ++i) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("carousel-%1.mp4").arg(i));
    // Nothing is written to the files. The carousel checks that they exist, and the test moves on
    // by calling advance instead of waiting for playback.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    sources << QUrl::fromLocalFile(path);
  }
  PromoVideoCarousel carousel(nullptr, sources);
  // Without a backend the carousel must stay on its still, and there is no loop to follow.
  if (!PromoVideoView::videoBackendAvailable()) {
    EXPECT_FALSE(carousel.isPlaying());
    return;
  }
  ASSERT_TRUE(carousel.isPlaying());
  // The constructor starts the first source before a connection can exist, so index 0 is read from
  // currentIndex and the signal adds 1, 2 and 0.
  QList<int> started{carousel.currentIndex()};
  QObject::connect(&carousel, &PromoVideoView::sourceStarted, [&](int i) { started << i; });
  for (int i = 0; i < 3; ++i) carousel.advance();  // as the end of each video does
  EXPECT_EQ(started, (QList<int>{0, 1, 2, 0}));
}

TEST(AnimatedBackground, StillPictureKeepsTheAnimationsFitAndAlignment) {
  const QSizeF image(1600, 1000);
  const QRectF splash(0, 0, 780, 480);
  // Splash: fitted to the height, aligned right.
  EXPECT_EQ(backgroundImageRect(image, splash, BackgroundFit::fitHeight, Qt::AlignRight | Qt::AlignVCenter),
            QRectF(780 - 768, 0, 768, 480));
  // Login: cover, centred.
  const QRectF login(0, 0, 640, 720);
  // Cover takes the larger factor, 720 / 1000 = 0.72 instead of 640 / 1600 = 0.4, so 256 pixels
  // hang over on both sides.
  EXPECT_EQ(backgroundImageRect(image, login, BackgroundFit::cover, Qt::AlignCenter),
            QRectF((640 - 1152) / 2.0, 0, 1152, 720));
  // Here the smaller factor, 0.4, applies: 640 x 400 in the top left corner.
  EXPECT_EQ(backgroundImageRect(image, login, BackgroundFit::scaleDown, Qt::AlignTop | Qt::AlignLeft),
            QRectF(0, 0, 640, 400));
  // Unscaled and centred: (640 - 100) / 2 = 270 and (720 - 50) / 2 = 335.
  EXPECT_EQ(backgroundImageRect(QSizeF(100, 50), login, BackgroundFit::none, Qt::AlignCenter),
            QRectF(270, 335, 100, 50));

  AnimatedBackground background(BackgroundFit::cover, Qt::AlignCenter);
  EXPECT_TRUE(background.showsStill());
}

}  // namespace
}  // namespace zv
