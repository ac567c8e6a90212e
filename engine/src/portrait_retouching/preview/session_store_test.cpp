#include "portrait_retouching/preview/session_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace zv::retouch_preview {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// A session whose base holds `base_mib` and, rendered, four segment pictures
// of `render_mib` each.
std::unique_ptr<PreviewSession> session_of(std::size_t base_mib, std::size_t render_mib = 0) {
  auto s = std::make_unique<PreviewSession>();
  s->state.base.data.resize(base_mib * kMiB / sizeof(float));
  if (render_mib > 0) {
    for (auto* slot : {&s->state.stage_a_output, &s->state.warp_output, &s->state.skin_output,
                       &s->state.color_output})
      slot->emplace().data.resize(render_mib * kMiB / 4 / sizeof(float));
  }
  return s;
}

// Inserted one after another with distinct stamps, so the order of use is
// the order of insertion.
std::vector<int64_t> insert_later(SessionStore& store, const SessionStore::Lock& held, int64_t id,
                                  std::unique_ptr<PreviewSession> s) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return store.insert(held, id, std::move(s));
}

bool rendered(SessionStore& store, const SessionStore::Lock& held, int64_t id) {
  PreviewSession* s = store.find(held, id);
  return s && s->state.color_output.has_value();
}

TEST(SessionStoreBudget, OthersGiveUpTheirRendersThenGoLeastRecentlyUsedFirstUntilTheStoreFits) {
  // 100 MiB: a rendered photo left earlier (10 + 40), the one in use
  // rendered (10 + 40), then photos opened ahead of 10 each.
  SessionStore store(100 * kMiB);
  auto held = store.lock();
  insert_later(store, held, 1, session_of(10, 40));
  insert_later(store, held, 2, session_of(10, 40));
  EXPECT_TRUE(store.rendered(held, 2).empty());
  EXPECT_EQ(store.bytes(held), 100 * kMiB);  // exactly the budget: nothing goes
  EXPECT_TRUE(rendered(store, held, 1));

  // One more byte's worth: the left photo gives up its renders, and stays.
  EXPECT_TRUE(insert_later(store, held, 3, session_of(10)).empty());
  EXPECT_FALSE(rendered(store, held, 1));
  EXPECT_TRUE(rendered(store, held, 2));
  EXPECT_EQ(store.size(held), 3u);
  EXPECT_EQ(store.bytes(held), 70 * kMiB);

  // The quick session of the photo in use (the negated id) is kept as it is.
  EXPECT_TRUE(insert_later(store, held, -2, session_of(5)).empty());
  EXPECT_TRUE(insert_later(store, held, 4, session_of(10)).empty());
  EXPECT_EQ(store.bytes(held), 85 * kMiB);
  // Over again with nothing rendered left to give: the least recently used
  // go, the photo in use and its quick session never.
  EXPECT_EQ(insert_later(store, held, 5, session_of(30)), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(store.bytes(held), 95 * kMiB);
  for (int64_t id : {2, -2, 4, 5}) EXPECT_NE(store.find(held, id), nullptr) << id;
}

// Within the budget, a photo analysed for the user still has every other
// session give up its renders first, the photo left among them; sessions
// and analyses stay, and so do the photo's own and its quick session's.
TEST(SessionStoreBudget, APhotoAnalysedForTheUserHasEveryOtherSessionGiveUpItsRenders) {
  SessionStore store(1000 * kMiB);
  auto held = store.lock();
  insert_later(store, held, 1, session_of(10, 40));
  EXPECT_TRUE(store.rendered(held, 1).empty());
  insert_later(store, held, 2, session_of(10, 40));
  insert_later(store, held, 3, session_of(10, 40));
  insert_later(store, held, -3, session_of(5, 20));
  EXPECT_EQ(store.analysis_begins(held, 3), 80 * kMiB);
  EXPECT_FALSE(rendered(store, held, 1));
  EXPECT_FALSE(rendered(store, held, 2));
  EXPECT_TRUE(rendered(store, held, 3));
  EXPECT_TRUE(rendered(store, held, -3));
  EXPECT_EQ(store.size(held), 4u);
  EXPECT_EQ(store.bytes(held), (10 + 10 + 50 + 25) * kMiB);
  EXPECT_EQ(store.analysis_begins(held, 3), 0u);
}

TEST(SessionStoreBudget, ThePhotoInUseAndTheOneJustOpenedStayEvenWhenTheyAloneAreOverTheBudget) {
  SessionStore store(50 * kMiB);
  auto held = store.lock();
  insert_later(store, held, 7, session_of(10, 40));
  EXPECT_TRUE(store.rendered(held, 7).empty());
  EXPECT_TRUE(insert_later(store, held, 8, session_of(10, 40)).empty());
  EXPECT_EQ(store.bytes(held), 100 * kMiB);
  EXPECT_TRUE(rendered(store, held, 7));
  EXPECT_TRUE(rendered(store, held, 8));
  // The next opening: photo 8 gives up its renders, then goes.
  EXPECT_EQ(insert_later(store, held, 9, session_of(20)), std::vector<int64_t>{8});
  EXPECT_EQ(store.size(held), 2u);
  EXPECT_TRUE(rendered(store, held, 7));
  EXPECT_NE(store.find(held, 9), nullptr);
}

TEST(SessionStoreBudget, KeptDecodesCountWithinTheSameBudget) {
  std::size_t kept = 0;
  SessionStore store(60 * kMiB, [&] { return kept; });
  auto held = store.lock();
  insert_later(store, held, 1, session_of(20));
  insert_later(store, held, 2, session_of(20));
  EXPECT_TRUE(store.rendered(held, 2).empty());
  kept = 20 * kMiB;
  EXPECT_EQ(store.bytes(held), 60 * kMiB);
  kept = 21 * kMiB;
  EXPECT_EQ(insert_later(store, held, 3, session_of(1)), std::vector<int64_t>{1});
}

TEST(SessionStoreBudget, TheCountLimitHoldsUnderTheBudgetToo) {
  SessionStore store(1024 * kMiB);
  auto held = store.lock();
  std::vector<int64_t> evicted;
  for (int64_t id = 1; id <= int64_t(kMaxPreviewSessions) + 2; ++id)
    for (int64_t e : insert_later(store, held, id, session_of(1))) evicted.push_back(e);
  EXPECT_EQ(evicted, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(store.size(held), kMaxPreviewSessions);
}

TEST(SessionStoreOpenings, ACancelReachesEveryOpeningOfItsIdAndNoOther) {
  SessionStore store;
  auto held = store.lock();
  const uint64_t a = store.begin_opening(held, 3);
  const uint64_t b = store.begin_opening(held, 3);
  const uint64_t quick = store.begin_opening(held, -3);
  const auto stop_a = store.opening_stop(held, a), stop_quick = store.opening_stop(held, quick);
  EXPECT_FALSE(stop_a->load());
  store.cancel_openings(held, 3);
  // The flag work without the lock reads follows the cancel.
  EXPECT_TRUE(stop_a->load());
  EXPECT_FALSE(stop_quick->load());
  EXPECT_TRUE(store.opening_cancelled(held, a));
  EXPECT_TRUE(store.opening_cancelled(held, b));
  EXPECT_FALSE(store.opening_cancelled(held, quick));
  // Begun after the cancel: not cancelled.
  const uint64_t later = store.begin_opening(held, 3);
  EXPECT_FALSE(store.opening_cancelled(held, later));
  store.cancel_openings(held, std::nullopt);
  EXPECT_TRUE(store.opening_cancelled(held, quick));
  EXPECT_TRUE(store.opening_cancelled(held, later));
  store.end_opening(held, a);
  EXPECT_TRUE(store.opening_cancelled(held, a));  // an ended opening stores nothing more
}

// The release the user's jump sends right after an opening may run first on
// the job threads: what counts is the order the calls were sent in.
TEST(SessionStoreOpenings, ACancelSentAfterAnOpeningStopsItEvenWhenItRanFirst) {
  SessionStore store;
  auto held = store.lock();
  store.cancel_openings(held, 3, 11);  // sent after the opening stamped 10
  EXPECT_TRUE(store.opening_cancelled(held, store.begin_opening(held, 3, 10)));
  EXPECT_TRUE(store.opening_stop(held, store.begin_opening(held, 3, 10))->load()) << "begun cancelled, begun stopped";
  EXPECT_FALSE(store.opening_cancelled(held, store.begin_opening(held, 3, 12)));  // sent after the cancel
  EXPECT_FALSE(store.opening_cancelled(held, store.begin_opening(held, 4, 10)));  // another photo
  EXPECT_FALSE(store.opening_cancelled(held, store.begin_opening(held, -3, 10)));
  EXPECT_FALSE(store.opening_cancelled(held, store.begin_opening(held, 3)));  // no stamp: a direct call
  // An older cancel never lowers the mark.
  store.cancel_openings(held, 3, 5);
  EXPECT_TRUE(store.opening_cancelled(held, store.begin_opening(held, 3, 10)));
  store.cancel_openings(held, std::nullopt, 20);
  EXPECT_TRUE(store.opening_cancelled(held, store.begin_opening(held, 9, 19)));
  EXPECT_FALSE(store.opening_cancelled(held, store.begin_opening(held, 9, 21)));
}

// A jump to a photo opening ahead waits for that opening; an opening ahead
// sent while the photo already opens for the user is moot.
TEST(SessionStoreOpenings, AnOpeningAheadIsWaitedForByAJumpToItAndMootAfter) {
  SessionStore store;
  auto held = store.lock();
  const uint64_t ahead = store.begin_opening(held, 5, 10, true);
  store.begin_opening(held, 6, 11, true);
  EXPECT_TRUE(store.opening_ahead_under_way(held, 5));
  EXPECT_FALSE(store.opening_ahead_under_way(held, 7));  // nothing ahead of it
  const uint64_t shown = store.begin_opening(held, 5, 12);
  EXPECT_FALSE(store.opening_cancelled(held, shown));
  store.end_opening(held, ahead);
  EXPECT_FALSE(store.opening_ahead_under_way(held, 5));
  // The photo opens for the user: an opening ahead of it begins stopped.
  EXPECT_TRUE(store.opening_cancelled(held, store.begin_opening(held, 5, 13, true)));
  EXPECT_FALSE(store.opening_ahead_under_way(held, 5));
  store.cancel_openings(held, 6);
  EXPECT_FALSE(store.opening_ahead_under_way(held, 6));  // a cancelled one is not waited for
}

}  // namespace
}  // namespace zv::retouch_preview
