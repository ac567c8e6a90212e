#include "page/component/common/guarded_model_area_actions.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

TEST(GuardedModelAreaActions, ReachThePageWhileItIsThereAndNothingAfter) {
  auto page = std::make_unique<QObject>();
  int downloaded = 0;
  int downloads = 0;
  QPoint addedAt;
  int missingAsked = 0;
  const FeatureModelArea::Actions guarded = guardedModelAreaActions(
      page.get(), {.findMissing =
                       [&] {
                         ++missingAsked;
                         return QtFuture::makeReadyFuture(ModelFileMap{});
                       },
                   .downloaded = [&] { ++downloaded; },
                   .add = [&](const QPoint& at) { addedAt = at; },
                   .download = [&] { ++downloads; },
                   .ready = [] { return true; }});

  guarded.downloaded();
  guarded.add(QPoint(3, 4));
  guarded.download();
  EXPECT_TRUE(guarded.ready());
  EXPECT_EQ(downloaded, 1);
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(addedAt, QPoint(3, 4));

  page.reset();
  guarded.downloaded();
  guarded.add(QPoint(7, 8));
  guarded.download();
  EXPECT_FALSE(guarded.ready());
  EXPECT_EQ(downloaded, 1);
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(addedAt, QPoint(3, 4));
  // The model check reaches no page: it still runs.
  guarded.findMissing();
  EXPECT_EQ(missingAsked, 1);
}

// An action left out stays out: the area then runs its own download, and
// a missing ready means always ready.
TEST(GuardedModelAreaActions, LeaveOutWhatThePageLeavesOut) {
  QObject page;
  const FeatureModelArea::Actions guarded =
      guardedModelAreaActions(&page, {.downloaded = [] {}, .add = [](const QPoint&) {}});
  EXPECT_TRUE(guarded.downloaded);
  EXPECT_TRUE(guarded.add);
  EXPECT_FALSE(guarded.download);
  EXPECT_FALSE(guarded.ready);
}

}  // namespace
}  // namespace zv
