// The pick lists' edits on a list of their own: a delete that fails still
// ends the overlay and leaves the list, a project that cannot be read back
// adds nothing, and a rename that fails reloads nothing.
#include "controller/project_list/project_list_edits.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <stdexcept>

#include "future_error.h"
#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitErrorText;
using testing_support::awaitFuture;
using testing_support::awaitResult;

// The id is the one member the list edits touch, so a record needs nothing more here.
struct Row {
  qint64 id = 0;
};

// Records what a controller's signals would carry.
struct FakeList {
  QFuture<void> loadProjects() {
    ++reloads;
    return QtFuture::makeReadyFuture();
  }
  // Plain methods can stand in for signals, since Qt's emit expands to nothing.
  void changed() { ++changes; }
  void loadingMessage(const QString& message) { shown << message; }
  void loadingEnded() { ++ended; }

  QList<Row> rows{{1}, {2}};
  // Project 2 starts with a cover, so that its removal can be told from an entry that was never
  // there.
  QHash<qint64, QStringList> covers{{1, {}}, {2, {QStringLiteral("a.jpg")}}};
  int reloads = 0;
  int changes = 0;
  QStringList shown;
  int ended = 0;
};

// Already finished with an exception, which is thrown where the code under test awaits it.
template <typename T>
QFuture<T> failed() {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error("disk gone")));
}

QList<qint64> idsOf(const FakeList& list) {
  QList<qint64> ids;
  for (const Row& r : list.rows) ids << r.id;
  return ids;
}

TEST(ProjectListEdits, ADeleteEndsTheOverlayAndDropsTheProjectOnlyWhenItWorked) {
  struct Case {
    const char* name;
    bool fails;
    QList<qint64> left;
  };
  // Both outcomes run the same checks; only the remaining ids, the cover entry and the callback
  // count differ.
  for (const Case& c : {Case{"deleted", false, {1}}, Case{"failed", true, {1, 2}}}) {
    SCOPED_TRACE(c.name);
    FakeList list;
    int after = 0;
    const QFuture<void> run = project_list_edits::deleteUnderOverlay(
        &list, 2, [&] { return c.fails ? failed<int>() : QtFuture::makeReadyFuture(1); }, list.rows, list.covers,
        [&] { ++after; });
    EXPECT_EQ(awaitErrorText(run), c.fails ? QStringLiteral("disk gone") : QStringLiteral("<no error>"));
    EXPECT_EQ(list.shown, QStringList({QStringLiteral("正在删除项目…")}));
    EXPECT_EQ(list.ended, 1);
    EXPECT_EQ(idsOf(list), c.left);
    // The cover entry of project 2 survives exactly when the delete failed.
    EXPECT_EQ(list.covers.contains(2), c.fails);
    EXPECT_EQ(after, c.fails ? 0 : 1);
  }
}

TEST(ProjectListEdits, ACreatedProjectGoesFirstWithNoCoverAndOneNotReadBackAddsNothing) {
  FakeList list;
  EXPECT_FALSE(awaitResult(QFuture<std::optional<Row>>(project_list_edits::putCreated(
                               &list, QtFuture::makeReadyFuture(std::optional<Row>()), list.rows, list.covers)))
                   .has_value());
  EXPECT_EQ(idsOf(list), QList<qint64>({1, 2}));
  // Nothing was added, so no change may be announced either.
  EXPECT_EQ(list.changes, 0);

  const std::optional<Row> made = awaitResult(QFuture<std::optional<Row>>(project_list_edits::putCreated(
      &list, QtFuture::makeReadyFuture(std::optional<Row>(Row{7})), list.rows, list.covers)));
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(idsOf(list), QList<qint64>({7, 1, 2}));
  // Both halves are needed: value() also returns an empty list for a missing key, so isEmpty()
  // alone would pass without an entry.
  EXPECT_TRUE(list.covers.contains(7) && list.covers.value(7).isEmpty());
  EXPECT_EQ(list.changes, 1);
}

TEST(ProjectListEdits, ARenameReloadsOnlyOnceItIsStored) {
  FakeList list;
  EXPECT_TRUE(awaitFuture(QFuture<void>(project_list_edits::reloadAfterRename(&list, QtFuture::makeReadyFuture()))));
  EXPECT_EQ(list.reloads, 1);
  EXPECT_EQ(awaitErrorText(QFuture<void>(project_list_edits::reloadAfterRename(&list, failed<void>()))),
            QStringLiteral("disk gone"));
  // Still 1 from the successful rename: the failed one throws at its first await, before
  // loadProjects() is called.
  EXPECT_EQ(list.reloads, 1);
}

}  // namespace
}  // namespace zv
