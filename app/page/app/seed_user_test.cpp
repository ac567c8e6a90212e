/*
 * Tests the seed programme's rules as plain functions, then the float button and the badge as real
 * widgets. The widget tests send mouse clicks, wait for the fold animation and load a poster from
 * a local PNG server through a testing image cache. A replaced URL opener records the addresses
 * the button would open.
 */
#include "page/app/seed_user_badge.h"
#include "page/app/seed_user_float_button.h"
#include "page/app/seed_user_programme.h"
#include "page/component/about/version_dialog.h"
#include "image_cache_testing.h"
#include "png_answer_server.h"


#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zv {
namespace {

SeedEnableConfig config(qint64 status, const QString& icon, const QString& url) {
  SeedEnableConfig c;
  c.status = status;
  c.icon = icon;
  c.url = url;
  return c;
}

// Each row changes one condition against an enabled programme, so a failure points at the rule
// that broke.
TEST(SeedUserProgramme, WhoSeesTheButtonOrTheBadge) {
  const auto on = config(1, "https://cdn.example.com/p.png", "https://seed.example.com/join");
  const struct {
    const char* what;
    std::optional<SeedEnableConfig> config;
    std::optional<qint64> isAiSeed;
    bool button;
  } cases[] = {
      {"no account", on, std::nullopt, true},        {"not a seed", on, 0, true},
      {"seed user", on, 1, false},                   {"no config", std::nullopt, 0, false},
      {"empty icon", config(1, "", "https://x"), 0, false},
      {"empty url", config(1, "https://x/p.png", ""), 0, false},
      {"status 2", config(2, "https://x/p.png", "https://x"), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(seedFloatButtonVisible(c.config, c.isAiSeed), c.button);
    // Button and badge exclude each other: an isAiSeed of 1 hides the button and is the one value
    // that shows the badge.
    EXPECT_FALSE(seedFloatButtonVisible(c.config, c.isAiSeed) && seedBadgeVisible(c.isAiSeed));
  }
  EXPECT_TRUE(seedBadgeVisible(1));
  EXPECT_FALSE(seedBadgeVisible(std::nullopt));
}

TEST(SeedUserProgramme, ProgrammeLinkCarriesTheAccountAsGid) {
  EXPECT_EQ(seedGidQueryValue(std::nullopt), "");
  EXPECT_EQ(seedGidQueryValue(1234), "MTIzNA");  // "1234" in URL-safe Base64 without "="
  const auto url = seedProgrammeUrl("https://seed.example.com/join?from=app&gid=old", 1234);
  ASSERT_TRUE(url);
  const QUrlQuery query(*url);
  EXPECT_EQ(query.queryItemValue("from"), "app");
  // Comparing the whole list proves that "old" was removed; queryItemValue alone would return just
  // the first of two gid entries.
  EXPECT_EQ(query.allQueryItemValues("gid"), QStringList{"MTIzNA"});
  EXPECT_EQ(QUrlQuery(*seedProgrammeUrl("https://seed.example.com/join", std::nullopt)).queryItemValue("gid"), "");
  // This text has neither scheme nor host, so no link comes back.
  EXPECT_FALSE(seedProgrammeUrl("not an address", 1));
}

TEST(SeedUserProgramme, FoldingHandsClicksFromPosterToTab) {
  // The moments lie just beside the thresholds 0.25, 0.35 and 0.65, where a changed limit or a
  // swapped comparison shows first.
  const struct {
    double eased;
    bool close, poster, tab;
  } moments[] = {{0.0, true, true, false}, {0.24, true, true, false}, {0.26, false, true, false}, {0.34, false, true, false},
                 {0.36, false, false, false}, {0.5, false, false, false}, {0.64, false, false, false}, {0.66, false, false, true}, {1.0, false, false, true}};
  for (const auto& m : moments) {
    // Find the raw t whose eased value is m.eased.
    double lo = 0, hi = 1;
    // Bisection works because the easing rises steadily. The eased value at hi never falls below
    // the target, and 60 halvings shrink the interval to the limit of double precision, so hi
    // lands on the wanted moment from above.
    for (int i = 0; i < 60; ++i) ((easeInOutCubic((lo + hi) / 2) < m.eased) ? lo : hi) = (lo + hi) / 2;
    const SeedFloatFrame f = seedFloatFrameAt(hi, kSeedPosterInitialHeight);
    SCOPED_TRACE(m.eased);
    EXPECT_EQ(f.closeTakesClicks, m.close);
    EXPECT_EQ(f.posterTakesClicks, m.poster);
    EXPECT_EQ(f.tabTakesClicks, m.tab);
  }
  const SeedFloatFrame open = seedFloatFrameAt(0, kSeedPosterInitialHeight);
  EXPECT_DOUBLE_EQ(open.width, 200);
  EXPECT_DOUBLE_EQ(open.height, 200.0 * 390 / 880);
  EXPECT_DOUBLE_EQ(open.marginRight, 20);
  const SeedFloatFrame folded = seedFloatFrameAt(1, kSeedPosterInitialHeight);
  EXPECT_DOUBLE_EQ(folded.width, 34);
  EXPECT_DOUBLE_EQ(folded.height, 118);
  EXPECT_DOUBLE_EQ(folded.marginRight, 0);
}

TEST(SeedUserFloatButton, PosterHeightIsMeasuredAndClicksReportTheWish) {
  int collapses = 0, expands = 0;
  QList<QUrl> opened;
  setExternalUrlOpenerForTesting([&](const QUrl& u) {
    opened << u;
    return true;
  });
  // The icon is empty because this test hands the poster over through setPoster. The two callbacks
  // just count, so the fold state changes only when the test calls setCollapsed.
  SeedUserFloatButton button(config(1, "", "https://seed.example.com/join"), 42, false, [&] { ++collapses; },
                             [&] { ++expands; });
  button.resize(button.sizeHint());
  QImage poster(880, 400, QImage::Format_RGB32);
  button.setPoster(poster);
  EXPECT_NEAR(button.measuredHeight(), 200.0 * 400 / 880, 1e-9);
  QImage nearlySame(880, 401, QImage::Format_RGB32);  // 0.23 px taller: ignored
  button.setPoster(nearlySame);
  EXPECT_NEAR(button.measuredHeight(), 200.0 * 400 / 880, 1e-9);

  // The widget is made 11 px larger than its hint, to check that the poster box keeps to the right
  // and bottom edges instead of the top left corner.
  button.resize(button.sizeHint() + QSize(11, 11));
  // The expected box of the open state: 20 px of right margin and a width of 200, with its lower
  // edge on the widget's bottom.
  const QRectF box(button.width() - 20 - 200, button.height() - button.measuredHeight(), 200, button.measuredHeight());
  // The close mark lies over the poster's corner and wins there, though the poster takes clicks at
  // this moment too.
  EXPECT_EQ(button.hitAt(box.topLeft()), 1);
  QTest::mouseClick(&button, Qt::LeftButton, {}, box.topLeft().toPoint());
  EXPECT_EQ(collapses, 1);
  QTest::mouseClick(&button, Qt::LeftButton, {}, box.center().toPoint());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("gid"), seedGidQueryValue(42));

  button.setCollapsed(true);
  // The fold runs for kSeedFoldMs, 320 ms, so the wait of up to 3000 ms leaves room for a slow
  // machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return button.foldValue() == 1.0; }, 3000));
  // The hint is applied again after the fold, so that the click below is placed in a widget of the
  // folded size.
  button.resize(button.sizeHint());
  // The folded tab is 34 wide and 118 high without a right margin, so a point 5 px from the right
  // and 50 px above the bottom falls on it.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() - 5, button.height() - 50));
  EXPECT_EQ(expands, 1);
  // The opener refers to the local list, so it must not stay installed once that list is gone.
  setExternalUrlOpenerForTesting({});
}

TEST(SeedUserFloatButton, PosterComesFromTheSharedCacheAsA750Thumbnail) {
  TestingImageCache testCache;
  TestingPngServer server({880, 400}, Qt::green);
  ASSERT_TRUE(server.listen());
  const QString icon = server.url(QStringLiteral("/poster.png"));
  SeedUserFloatButton button(config(1, icon, "https://seed.example.com/join"), 42, false, [] {}, [] {});
  // Until the picture arrives, the button keeps the initial height of about 88.64.
  EXPECT_DOUBLE_EQ(button.measuredHeight(), kSeedPosterInitialHeight);
  // The tolerance demands the exact 880 to 400 ratio, about 90.909. A picture rounded to 750 x 341
  // would give 90.933 and fail.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(button.measuredHeight() - 200.0 * 400 / 880) < 1e-9; }, 10000));
  // Equality with a one-item list also proves that the poster was requested just once.
  EXPECT_EQ(server.requested(), QStringList{"/poster.png?imageMogr2/auto-orient/thumbnail/750x/q/80"});
  // The cache key is the full address with the thumbnail suffix, not the bare icon address.
  EXPECT_TRUE(testCache.cache().contains(icon + "?imageMogr2/auto-orient/thumbnail/750x/q/80"));
}

TEST(SeedUserBadge, CardThanksWithTheDayCount) {
  EXPECT_EQ(seedThanksRichText(std::nullopt), "感谢您的一路陪伴与支持！");
  EXPECT_EQ(seedThanksRichText(0), "感谢您的一路陪伴与支持！");
  // The closing tag straight after the number shows that the day count was put inside the coloured
  // span.
  EXPECT_TRUE(seedThanksRichText(37).contains(">37</span> 天，感谢您的一路陪伴与支持！"));
  SeedUserBadge badge(12);
  // The test owns the card it gets from buildCard and deletes it through the unique_ptr.
  std::unique_ptr<QWidget> card(badge.buildCard());
  auto* thanks = card->findChild<QLabel*>("seedThanks");
  ASSERT_TRUE(thanks);
  EXPECT_TRUE(thanks->text().startsWith("今天是您成为种子的第 "));
  EXPECT_EQ(badge.height(), 20);
}

}  // namespace
}  // namespace zv
