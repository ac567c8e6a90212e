/*
 * Builds a header above a stack of three pages (progress ring, card grid, create tile) and keeps
 * the page in step with the tool's list. rebuild() asks the tool's isLoading() and projectCount(),
 * picks the page, and either refreshes the cards in place or lays the grid out anew; a resize that
 * changes the column count leads there too. laid_columns_ and laid_count_ describe the last full
 * layout and decide between those two ways. The constructor does not call rebuild(), since the
 * tool's overrides are not in effect yet, so the tool calls it once set up. Drops go to the tool's
 * readDrop(), which can use proposeFromDrop() to read them on a worker thread and return to the
 * pane's thread.
 */
#include "page/component/project_pane/project_pane.h"
#include "page/component/feedback/view_util.h"

#include <QPushButton>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/dashed_add_tile.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/progress/progress_ring.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace zv {

namespace {

// Serves as the side margin of the grid and as the spacing between cards; columnCount() relies on
// both being this same value.
constexpr int kPaneCardGap = 20;

}  // namespace

ProjectPane::ProjectPane(ProjectPaneLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

  auto* header = new QWidget(this);
  header_row_ = rowLayout(header, {20, 20, 20, 16});
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  title_row_ = new QHBoxLayout;
  title_row_->setSpacing(6);
  auto* title = new QLabel(look_.title, header);
  title->setObjectName(look_.namePrefix + QStringLiteral("PaneTitle"));
  title->setFont(theme::font(18, 700));
  title->setStyleSheet(QStringLiteral("color: white;"));
  title_row_->addWidget(title);
  // The stretch stays the last item of the title row, and addTitleBadge() counts on that.
  title_row_->addStretch();
  auto* subtitle = new QLabel(look_.subtitle, header);
  subtitle->setFont(theme::font(12));
  subtitle->setStyleSheet(QStringLiteral("color: #A1A7A8;"));
  titles->addLayout(title_row_);
  titles->addWidget(subtitle);
  header_row_->addLayout(titles, 1);
  column->addWidget(header);

  body_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* lv = new QVBoxLayout(loading);
  lv->addWidget(new ProgressRing(36, 3, loading), 0, Qt::AlignCenter);
  // The pages are inserted in the order of the Page enum, so each index equals its constant. The
  // first one inserted becomes current, so the ring shows until the first rebuild().
  body_->insertWidget(kLoadingPage, loading);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(look_.namePrefix + QStringLiteral("ProjectGrid"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  grid_host_ = new QWidget;
  grid_ = new QGridLayout(grid_host_);
  grid_->setContentsMargins(kPaneCardGap, 0, kPaneCardGap, kPaneCardGap);
  grid_->setSpacing(kPaneCardGap);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(grid_host_);
  body_->insertWidget(kGridPage, scroll);

  auto* empty = new QWidget;
  auto* ev = new QVBoxLayout(empty);
  ev->addStretch();
  auto* tile = new DashedAddTile([this](const QPoint&) { openCreateDialog({}, {}); }, empty);
  tile->setObjectName(look_.namePrefix + QStringLiteral("EmptyCreateTile"));
  ev->addWidget(tile, 0, Qt::AlignHCenter);
  auto* emptyText = new QLabel(QStringLiteral("点击创建项目"), empty);
  emptyText->setFont(theme::font(12));
  emptyText->setStyleSheet(QStringLiteral("color: white;"));
  ev->addWidget(emptyText, 0, Qt::AlignHCenter);
  ev->addStretch();
  body_->insertWidget(kEmptyPage, empty);

  // The drop handler holds a guarded pointer: if it is called after the pane is gone, it answers
  // with a finished future instead of calling readDrop().
  QPointer<ProjectPane> self(this);
  drop_target_ = new DesktopImageDropTarget(body_, [self](const QStringList& paths) {
    return self ? self->readDrop(paths) : QtFuture::makeReadyFuture();
  });
  column->addWidget(drop_target_, 1);
}

// Inserts before the trailing stretch. With title and stretch the count is 2, so the first badge
// goes to index 1 and the next, at count 3, to index 2, which keeps them in order of the calls.
void ProjectPane::addTitleBadge(QWidget* badge) { title_row_->insertWidget(title_row_->count() - 1, badge); }

// The titles take all the spare width, which pushes the action to the right edge; a second action
// would stand to the right of the first.
void ProjectPane::setHeaderAction(QWidget* action) { header_row_->addWidget(action, 0, Qt::AlignTop); }

void ProjectPane::setHelpButton(const QString& docId) {
  auto* help = new QPushButton(QStringLiteral("？ 使用教程"), this);
  help->setObjectName(QString::fromLatin1(kPaneHelpButtonName));
  help->setToolTip(QStringLiteral("查看教程"));
  help->setFixedHeight(32);
  help->setCursor(Qt::PointingHandCursor);
  help->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                                     "border-radius:4px;padding:0 12px;}QPushButton:hover{background:rgba(255,255,255,0.12);}"));
  connect(help, &QPushButton::clicked, this, [this, docId] { ViewUtil::openHelperDocById(this, docId); });
  setHeaderAction(help);
}

int ProjectPane::columnCount() const {
  const int card = look_.cardSize.width();
  const int usable = std::max(card, width() - 2 * kPaneCardGap);
  // n cards need n * card + (n - 1) * gap, so adding one gap to the usable width makes the
  // division exact. For cards 200 wide, a width of 680 gives (640 + 20) / 220 = 3 and 679 gives 2.
  // A pane narrower than a card still gets one column.
  return std::max(1, (usable + kPaneCardGap) / (card + kPaneCardGap));
}

void ProjectPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The other pages do not depend on the width. A change made while one of them shows is picked up
  // later, because returning to the grid page always lays it out in full.
  if (columnCount() != laid_columns_ && body_->currentIndex() == kGridPage) rebuild();
}

void ProjectPane::rebuild() {
  // Loading comes before the count, so a list that is loading again shows the ring even if it
  // already holds projects. The old cards stay in the hidden grid until the next full layout.
  if (isLoading()) {
    body_->setCurrentIndex(kLoadingPage);
    return;
  }
  const int count = projectCount();
  if (count == 0) {
    body_->setCurrentIndex(kEmptyPage);
    return;
  }
  // With the same page, columns and count, every card keeps its place, so cards can be refreshed
  // one by one and the create card is left alone.
  if (body_->currentIndex() == kGridPage && laid_columns_ == columnCount() && laid_count_ == count) {
    for (int i = 0; i < count; ++i) {
      // Slot 0 belongs to the create card, so project i takes slot i + 1. With 3 columns, project
      // 2 is in slot 3: row 1, column 0.
      const int row = (i + 1) / laid_columns_;
      const int column = (i + 1) % laid_columns_;
      QLayoutItem* item = grid_->itemAtPosition(row, column);
      QWidget* card = item ? item->widget() : nullptr;
      if (card && updateProjectCard(card, i)) continue;
      if (card) {
        grid_->removeWidget(card);
        delete card;
      }
      grid_->addWidget(makeProjectCard(i, grid_host_), row, column);
    }
    return;
  }
  // takeAt() hands over the layout item but not its widget, which still belongs to grid_host_, so
  // both have to be deleted.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  laid_columns_ = columnCount();
  laid_count_ = count;
  grid_->addWidget(makeCreateCard(grid_host_), 0, 0);
  for (int i = 0; i < count; ++i) {
    grid_->addWidget(makeProjectCard(i, grid_host_), (i + 1) / laid_columns_, (i + 1) % laid_columns_);
  }
  body_->setCurrentIndex(kGridPage);
}

QFuture<void> ProjectPane::proposeFromDrop(const QStringList& paths, DropReader read, ProjectBarText nothing) {
  QList<DroppedItem> items;
  for (const QString& path : paths) items << DroppedItem{path};
  QPointer<ProjectPane> self(this);
  // The worker gets its own copies of the items and the reader. Passing the pane as context to
  // then() brings the result back to the pane's thread, where dialogs and bars may be opened. If
  // the reader throws, the continuation is skipped and the exception stays in the returned future.
  return QtConcurrent::run([items, read] { return read(items); })
      .then(this, [self, nothing](const std::optional<NamedImagePathsDropParse>& found) {
        // The reading may outlast the user's stay on this pane; a hidden pane, or one inside a
        // hidden parent, opens neither dialog nor bar.
        if (!self || !self->isVisible()) return;
        if (found) {
          self->openCreateDialog(found->proposedName, found->imagePaths);
        } else {
          showProjectBar(self, nothing, InfoBarSeverity::warning);
        }
      });
}

}  // namespace zv

#include "moc_project_pane.cpp"
