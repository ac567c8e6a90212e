// What the connection reports of the pick rows it writes: each row apart,
// any settings row for every project, other tables not at all, and a
// connection opened anew as a change of everything.
#include "service/pick_server/pick_row_changes.h"

#include <gtest/gtest.h>

#include "database/pp_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

class PickRowChangesTest : public testing_support::PpDbFixture {};

TEST_F(PickRowChangesTest, EachWriteCountsForItsRowFromTheStampOnAndAReopenedConnectionForAll) {
  const qint64 a = addProject(QStringLiteral("a"));
  const qint64 b = addProject(QStringLiteral("b"));
  const qint64 photo = addImage(a, QStringLiteral("1.jpg"));
  const qint64 other = addImage(a, QStringLiteral("2.jpg"));
  std::shared_ptr<PickRowChanges> changes = PickRowChanges::of(db());
  EXPECT_EQ(PickRowChanges::of(db()), changes);
  ASSERT_TRUE(awaitFuture(changes->watch()));
  quint64 since = changes->stamp();
  EXPECT_FALSE(changes->projectChangedSince(a, since)) << "writes before the stamp are what the reads see";

  struct Write {
    const char* what;
    QString sql;
    QVariantList args;
    bool a, b, photo, other;
  };
  const Write writes[] = {
      {"a's token", "UPDATE pp_projects SET remote_pick_token = 'x' WHERE id = ?", {a}, true, false, false, false},
      {"a photo's mark", "UPDATE pp_images SET stars = 3 WHERE id = ?", {photo}, false, false, true, false},
      {"a photo deleted", "DELETE FROM pp_images WHERE id = ?", {other}, false, false, false, true},
      {"settings of b", "INSERT INTO pp_project_settings (project_id) VALUES (?)", {b}, true, true, false, false},
      {"a preset", "INSERT INTO pp_pick_presets (name, wm_type, wm_layout, wm_text_color) VALUES (?, 0, 0, 0)",
       {QStringLiteral("p")}, false, false, false, false},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    exec(w.sql, w.args);
    EXPECT_EQ(changes->projectChangedSince(a, since), w.a);
    EXPECT_EQ(changes->projectChangedSince(b, since), w.b);
    EXPECT_EQ(changes->imageChangedSince(photo, since), w.photo);
    EXPECT_EQ(changes->imageChangedSince(other, since), w.other);
    since = changes->stamp();
  }

  // Closed and opened again (a data reset): its writes went unseen until watched again.
  ASSERT_TRUE(awaitFuture(db().releaseForFullReset()));
  exec(QStringLiteral("UPDATE pp_projects SET name = 'c' WHERE id = ?"), {b});
  ASSERT_TRUE(awaitFuture(changes->watch()));
  EXPECT_TRUE(changes->projectChangedSince(a, since));
  EXPECT_TRUE(changes->imageChangedSince(photo, since));
  since = changes->stamp();
  exec(QStringLiteral("UPDATE pp_images SET stars = 1 WHERE id = ?"), {photo});
  EXPECT_TRUE(changes->imageChangedSince(photo, since)) << "watched again";
  EXPECT_FALSE(changes->projectChangedSince(a, since));
}

}  // namespace
}  // namespace zv
