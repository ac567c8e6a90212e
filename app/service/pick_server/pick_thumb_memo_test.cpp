// What the thumbnail route may answer from memory: a kept photo while its
// rows and a second's look at its files hold, a refusal only for a project
// a guest reached with its token, never for the ids a stranger makes up.
#include "service/pick_server/pick_thumb_memo.h"

#include <gtest/gtest.h>

#include "database/pp_db_fixture.h"
#include "service/pick_server/pick_row_changes.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using Verdict = PickThumbMemo::Verdict;

class PickThumbMemoTest : public testing_support::PpDbFixture {
 protected:
  // A project with one photo, and the row changes the memory watches.
  void SetUp() override {
    testing_support::PpDbFixture::SetUp();
    project = addProject(QStringLiteral("婚礼"));
    photo = addImage(project, QStringLiteral("a.jpg"));
    changes = PickRowChanges::of(db());
    ASSERT_TRUE(awaitFuture(changes->watch()));
  }

  static constexpr qint64 now = 1'000'000;
  qint64 project = 0;
  qint64 photo = 0;
  std::shared_ptr<PickRowChanges> changes;
};

TEST_F(PickThumbMemoTest, APhotoHoldsUntilItsRowsChangeOrASecondPassesAndOnlyAReachedProjectKeepsARefusal) {
  PickThumbMemo memo(changes);
  const auto verdict = [&](qint64 id, const QString& token, qint64 at = 1'000'000) {
    return memo.find(id, photo, token, at).verdict;
  };

  // Made-up ids: nothing kept, each asked of the database again.
  for (qint64 id = 100; id < 10100; ++id) memo.rememberToken(id, changes->stamp(), now, std::nullopt);
  EXPECT_EQ(verdict(100, QStringLiteral("x")), Verdict::kUnknown);
  EXPECT_EQ(verdict(10099, QString()), Verdict::kUnknown);

  memo.rememberToken(project, changes->stamp(), now, PpRemoteTokenRow{QStringLiteral("tok"), now + 500, 1});
  EXPECT_EQ(verdict(project, QStringLiteral("tok")), Verdict::kUnknown) << "no photo kept yet";
  EXPECT_EQ(verdict(project, QStringLiteral("tok2")), Verdict::kRefused);
  EXPECT_EQ(verdict(project, QString()), Verdict::kRefused);
  memo.rememberPhoto(project, photo, changes->stamp(), now, {QStringLiteral("/c/a.jpg"), "/c/a.jpg", {}});
  const PickThumbMemo::Lookup hit = memo.find(project, photo, QStringLiteral("tok"), now);
  ASSERT_EQ(hit.verdict, Verdict::kCached);
  EXPECT_EQ(hit.photo->cachePath, QStringLiteral("/c/a.jpg"));
  EXPECT_EQ(verdict(project, QStringLiteral("tok"), now + 501), Verdict::kRefused) << "expired";
  EXPECT_EQ(verdict(project, QStringLiteral("tok"), now + PickThumbMemo::kRecheckMs), Verdict::kUnknown)
      << "looked at again after a second";

  // A mark on the photo: the project holds, the photo is read again.
  memo.rememberPhoto(project, photo, changes->stamp(), now, {QStringLiteral("/c/a.jpg"), "/c/a.jpg", {}});
  exec(QStringLiteral("UPDATE pp_images SET stars = 2 WHERE id = ?"), {photo});
  EXPECT_EQ(verdict(project, QStringLiteral("tok")), Verdict::kUnknown);
  EXPECT_EQ(verdict(project, QStringLiteral("bad")), Verdict::kRefused);

  // Revoked and read again: the reached project keeps its refusal.
  exec(QStringLiteral("UPDATE pp_projects SET remote_pick_token = NULL WHERE id = ?"), {project});
  EXPECT_EQ(verdict(project, QStringLiteral("tok")), Verdict::kUnknown) << "its row changed";
  memo.rememberToken(project, changes->stamp(), now, std::nullopt);
  EXPECT_EQ(verdict(project, QStringLiteral("tok")), Verdict::kRefused);
}

// Due to be read again: the first to ask reads it, those after it are
// answered from what is kept meanwhile, for a second at most.
TEST_F(PickThumbMemoTest, WhatIsDueIsReadAgainByOneAskerAtATime) {
  PickThumbMemo memo(changes);
  const qint64 due = now + PickThumbMemo::kRecheckMs;
  const auto verdict = [&](qint64 at, const QString& token = QStringLiteral("tok")) {
    return memo.find(project, photo, token, at).verdict;
  };
  memo.rememberToken(project, changes->stamp(), now, PpRemoteTokenRow{QStringLiteral("tok"), std::nullopt, 1});
  memo.rememberPhoto(project, photo, changes->stamp(), now, {QStringLiteral("/c/a.jpg"), "/c/a.jpg", {}});

  // The project's token is due: one reads it, the rest are answered.
  EXPECT_EQ(verdict(due), Verdict::kUnknown);
  EXPECT_EQ(verdict(due + 1, QStringLiteral("bad")), Verdict::kRefused);
  // Its photo is due as well: read by the next one alone.
  EXPECT_EQ(verdict(due + 1), Verdict::kUnknown);
  EXPECT_EQ(verdict(due + 2), Verdict::kCached);
  EXPECT_EQ(verdict(due + 500), Verdict::kCached);
  // Read again and remembered: what was read holds from then on.
  memo.rememberToken(project, changes->stamp(), due + 600, PpRemoteTokenRow{QStringLiteral("tok"), std::nullopt, 1});
  memo.rememberPhoto(project, photo, changes->stamp(), due + 600, {QStringLiteral("/c/b.jpg"), "/c/b.jpg", {}});
  const PickThumbMemo::Lookup read = memo.find(project, photo, QStringLiteral("tok"), due + 1500);
  ASSERT_EQ(read.verdict, Verdict::kCached);
  EXPECT_EQ(read.photo->cachePath, QStringLiteral("/c/b.jpg"));
  // A reread that never ends is taken over a second after it began.
  const qint64 later = due + 600 + PickThumbMemo::kRecheckMs;
  EXPECT_EQ(verdict(later), Verdict::kUnknown);
  EXPECT_EQ(verdict(later + 1), Verdict::kUnknown) << "its photo";
  EXPECT_EQ(verdict(later + 2), Verdict::kCached);
  EXPECT_EQ(verdict(later + PickThumbMemo::kRecheckMs), Verdict::kUnknown);
  // A row changed meanwhile: nothing kept is answered, reread or not.
  exec(QStringLiteral("UPDATE pp_images SET stars = 2 WHERE id = ?"), {photo});
  EXPECT_EQ(verdict(later + PickThumbMemo::kRecheckMs + 1), Verdict::kUnknown);
  EXPECT_EQ(verdict(later + PickThumbMemo::kRecheckMs + 2), Verdict::kUnknown);
}

}  // namespace
}  // namespace zv
