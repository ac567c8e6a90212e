#include "page/component/common/guarded_model_area_actions.h"

#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

TEST(GuardedModelAreaActions, ReachThePageWhileItIsThereAndNothingAfter) {
  auto page = std::make_unique<QObject>();
  QStringList reached;
  int missingAsked = 0;
  const FeatureModelArea::Actions guarded = guardedModelAreaActions(
      page.get(), {.findMissing =
                       [&] {
                         ++missingAsked;
                         return QtFuture::makeReadyFuture(ModelFileMap{});
                       },
                   .downloaded = [&] { reached << QStringLiteral("downloaded"); },
                   .add = [&](const QPoint& at) { reached << QStringLiteral("add %1,%2").arg(at.x()).arg(at.y()); },
                   .download = [&] { reached << QStringLiteral("download"); },
                   .ready = [] { return true; }});
  const auto callEach = [&guarded](QPoint at) {
    guarded.downloaded();
    guarded.add(at);
    guarded.download();
  };
  const QStringList whileThere{QStringLiteral("downloaded"), QStringLiteral("add 3,4"), QStringLiteral("download")};

  callEach(QPoint(3, 4));
  EXPECT_TRUE(guarded.ready());
  EXPECT_EQ(reached, whileThere);

  page.reset();
  callEach(QPoint(7, 8));
  EXPECT_FALSE(guarded.ready());
  EXPECT_EQ(reached, whileThere);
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
