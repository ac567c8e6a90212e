// The shared project pane filled by a tool of the test's own: which state it
// shows, where the cards go for a width, when it lays them out again, and
// what a drop does.
#include "page/component/project_pane/project_pane.h"

#include "future_wait.h"
#include "page/component/feedback/info_bar_card.h"
#include "widget_probe.h"

#include <QGridLayout>
#include <QLabel>
#include <QSemaphore>
#include <QStackedWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

using testing_support::awaitCondition;

// With the pane's gap of 20, each column takes 220 pixels, the divisor in the width cases below.
constexpr QSize kCard(200, 260);

// A pane whose list is just a flag and a count. It does not override updateProjectCard(), so even
// a refresh in place makes every project card again and shows up in builds.
class ListPane : public ProjectPane {
 public:
  ListPane() : ProjectPane({QStringLiteral("t"), QStringLiteral("标题"), QStringLiteral("说明"), kCard}) {}

  // Sets both values before the one rebuild(), as a tool does after a change of its list.
  void list(bool isLoading, int count) {
    loading = isLoading;
    projects = count;
    rebuild();
  }
  QFuture<void> drop(const QStringList& paths) { return readDrop(paths); }
  // The cards of the grid by their place: "row,column:name".
  QStringList places() const {
    // Places are listed in the order the cards were added, not sorted, so the expected lists also
    // check that the create card is added first.
    QStringList out;
    auto* grid = findChild<QWidget*>(QStringLiteral("tProjectGrid"))->findChild<QGridLayout*>();
    for (int i = 0; i < grid->count(); ++i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      out << QStringLiteral("%1,%2:%3").arg(row).arg(column).arg(grid->itemAt(i)->widget()->objectName());
    }
    return out;
  }
  // The Page enum is private to the pane, so the tests compare plain indexes: 0 is the ring, 1 the
  // grid, 2 the create tile.
  int shownPage() const { return findChild<QStackedWidget*>()->currentIndex(); }

  bool loading = false;
  int projects = 0;
  // Counts project cards made; the create card is not included.
  int builds = 0;
  QStringList dialogs;
  // Written by the reader on its worker thread and read by the test, hence atomic.
  std::atomic<bool> readOnInterfaceThread{false};
  std::optional<NamedImagePathsDropParse> found;
  QSemaphore* holdReading = nullptr;  // the reading waits for a permit

 protected:
  bool isLoading() const override { return loading; }
  int projectCount() const override { return projects; }
  QWidget* makeCreateCard(QWidget* parent) override { return card(QStringLiteral("create"), parent); }
  QWidget* makeProjectCard(int index, QWidget* parent) override {
    ++builds;
    return card(QStringLiteral("p%1").arg(index), parent);
  }
  QFuture<void> readDrop(const QStringList& paths) override {
    return proposeFromDrop(
        paths,
        [this](const QList<DroppedItem>&) {
          // This runs on the worker and uses the pane's own members, so a test sets found and
          // holdReading before the drop and awaits the future before it changes them or lets the
          // pane go.
          if (holdReading) holdReading->acquire();
          readOnInterfaceThread = QThread::currentThread() == thread();
          return found;
        },
        {QStringLiteral("提示"), QStringLiteral("未识别到支持的图片")});
  }
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override {
    dialogs << initialName + u'|' + importPaths.join(u',');
  }

 private:
  static QWidget* card(const QString& name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedSize(kCard);
    return w;
  }
};

TEST(ProjectPane, ShowsTheRingTheCreateTileOrTheCardsInRowsOfTheWidth) {
  ListPane pane;
  pane.resize(760, 600);
  pane.QWidget::show();
  // Three projects are given along with the loading flag to show that the ring takes precedence
  // over the count.
  pane.list(true, 3);
  EXPECT_EQ(pane.shownPage(), 0);
  pane.list(false, 0);
  EXPECT_EQ(pane.shownPage(), 2);
  EXPECT_NE(pane.findChild<QWidget*>(QStringLiteral("tEmptyCreateTile")), nullptr);
  EXPECT_EQ(pane.findChild<QLabel*>()->text(), QStringLiteral("标题"));

  // Width 760: (720 + 20) / 220 gives 3 columns; the create card comes first.
  pane.list(false, 4);
  EXPECT_EQ(pane.shownPage(), 1);
  EXPECT_EQ(pane.places(), (QStringList{"0,0:create", "0,1:p0", "0,2:p1", "1,0:p2", "1,1:p3"}));

  // Cases of the column count; a width that keeps it lays nothing out again.
  struct Case {
    int width, columns;
  };
  // From 760 with 3 columns the width shrinks step by step: 700 gives 680 / 220 = 3, 679 gives 659
  // / 220 = 2, 460 gives exactly 440 / 220 = 2, and 459 gives 439 / 220 = 1. At 100 the usable
  // width is raised to one card, so 220 / 220 = 1.
  for (const Case& c : {Case{700, 3}, Case{679, 2}, Case{460, 2}, Case{459, 1}, Case{100, 1}}) {
    SCOPED_TRACE(c.width);
    const int before = pane.builds;
    const int columnsBefore = pane.columnCount();
    pane.resize(c.width, 600);
    EXPECT_EQ(pane.columnCount(), c.columns);
    // Cards must be made again exactly when the column count changes, here at 679 and 459.
    EXPECT_EQ(pane.builds > before, c.columns != columnsBefore);
  }
  EXPECT_EQ(pane.places(), (QStringList{"0,0:create", "1,0:p0", "2,0:p1", "3,0:p2", "4,0:p3"}));
}

TEST(ProjectPane, ADropIsReadOffTheInterfaceThreadAndProposesAProjectOrWarns) {
  QWidget window;
  window.resize(800, 600);
  auto* pane = new ListPane;
  // The window now owns the pane and shows it along with itself; proposeFromDrop() needs it
  // visible to propose anything.
  pane->setParent(&window);
  pane->resize(800, 600);
  window.show();

  pane->found = NamedImagePathsDropParse{QStringLiteral("毕业季"), {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}};
  ASSERT_TRUE(testing_support::awaitFuture(pane->drop({QStringLiteral("/毕业季")})));
  EXPECT_FALSE(pane->readOnInterfaceThread);
  EXPECT_EQ(pane->dialogs, QStringList{QStringLiteral("毕业季|/a.jpg,/b.jpg")});

  // With nothing found the reader returns no value, which leads to the warning; the dialog count
  // stays at the one from the first drop.
  pane->found.reset();
  ASSERT_TRUE(testing_support::awaitFuture(pane->drop({QStringLiteral("/notes.txt")})));
  EXPECT_EQ(pane->dialogs.size(), 1);
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The bar floats over the window rather than inside the pane, so the search starts from
        // the window.
        for (InfoBarCard* bar : window.findChildren<InfoBarCard*>())
          if (bar->title() == QStringLiteral("提示") && bar->content() == QStringLiteral("未识别到支持的图片")) return true;
        return false;
      },
      "warning"));

  // A pane no longer shown when the reading ends proposes nothing.
  pane->found = NamedImagePathsDropParse{QStringLiteral("x"), {QStringLiteral("/x.jpg")}};
  // The gate starts without permits, so the reader blocks until release(). That makes sure the
  // pane is hidden before the reading ends, whatever the timing of the threads.
  QSemaphore gate;
  pane->holdReading = &gate;
  QFuture<void> late = pane->drop({QStringLiteral("/x")});
  pane->hide();
  gate.release();
  // The future still finishes normally; hiding the pane drops the proposal, not the drop's future.
  ASSERT_TRUE(testing_support::awaitFuture(late));
  EXPECT_EQ(pane->dialogs.size(), 1);
}

}  // namespace
}  // namespace zv
