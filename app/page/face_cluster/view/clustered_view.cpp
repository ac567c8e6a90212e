/*
 * Shows a clustered project as persons on the left, suspected persons beside them when opened,
 * photos in the middle and a detail sidebar on the right. User actions go to the controller, whose
 * change signal schedules a rebuild for the next turn of the event loop. The rebuild compares text
 * keys of what each section shows and replaces just the sections whose key differs; selection
 * marks are refreshed on the tiles that stay. One sidebar and an unfinished name draft are carried
 * across, so neither is lost when widgets go. Anything a section displays must therefore be in its
 * key or be refreshed in place.
 */
#include "page/face_cluster/view/clustered_view.h"

#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/face_cluster/editable_name_widget.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/face_cluster/view/create_person_dialog.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/fc_person_item.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "page/face_cluster/view/fc_scene_tabs_row.h"
#include "page/face_cluster/view/fc_view_helpers.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/controls/thin_scroll_bar_style.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

constexpr int kListWidth = 200;
// The thin bar of a list column (thinScrollBarStyle) beside its tiles.
constexpr int kListBarWidth = 6;
// Two columns 10 apart inside the column's sides of 5, beside the bar.
constexpr int kListTileWidth = (kListWidth - 10 - 10 - kListBarWidth) / 2;
constexpr int kPhotoEdge = 200;
constexpr int kPhotoGap = 5;
// Used as the exact tile width of the expanded list; the number of columns adapts instead.
constexpr int kExpandedTileMax = 120;

QPushButton* glyphButton(const QString& glyph, double size, const QString& tip) {
  auto* button = new QPushButton(glyph);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  button->setFont(theme::font(size));
  button->setFixedSize(22, 22);
  button->setStyleSheet(QStringLiteral("QPushButton{color:rgba(255,255,255,0.6);border:none;background:transparent;}"
                                       "QPushButton:hover{color:white;}"));
  return button;
}

QLabel* hint(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("fcHint"));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(theme::font(14));
  label->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  return label;
}

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(16, 600));
  label->setStyleSheet(QStringLiteral("color:white;"));
  return label;
}

// Scrolled up and down only.
QScrollArea* scrolled(QWidget* inner) {
  QScrollArea* scroll = fcScrolled(inner);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

// A list column's two columns of tiles, scrolled beside a thin bar: the
// tiles leave its room, so the bar never covers the second column.
QScrollArea* scrolledListColumn(QWidget* inner) {
  QScrollArea* scroll = scrolled(inner);
  // Setting a style sheet replaces the old one, so the bar's style is appended to what the scroll
  // area already has.
  scroll->setStyleSheet(scroll->styleSheet() + thinScrollBarStyle());
  return scroll;
}

QFrame* separator() {
  auto* line = new QFrame;
  line->setFixedWidth(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);"));
  return line;
}

bool shiftOf(Qt::KeyboardModifiers m) { return m & Qt::ShiftModifier; }

// A two-column grid of tiles, 15 apart vertically and 10 across.
QGridLayout* tileGrid(QWidget* host) {
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(15);
  // Without this alignment the grid would spread a few tiles over the whole area instead of
  // packing them at the top left.
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return grid;
}

}  // namespace

FcClusteredView::FcClusteredView(Project project, AppDatabase* database, std::function<int()> targetPersonCount,
                                 QWidget* parent)
    : QWidget(parent), database_(database), controller_(new FcClusteredController(std::move(project), database, this)) {
  setObjectName(QStringLiteral("fcClusteredView"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_);
  // One sidebar for the view's life: its faces and names survive rebuilds.
  sidebar_ = new ImageDetailSidebar(controller_, database, std::move(targetPersonCount), this);
  sidebar_->hide();
  // Signals are connected before onInit, so what the controller reports while starting already
  // reaches the view.
  connect(controller_, &FcClusteredController::changed, this, &FcClusteredView::scheduleRebuild);
  connect(controller_, &FcClusteredController::notice, this, [this](const FcNotice& n) { showFcNotice(this, n); });
  connect(controller_, &FcClusteredController::scrollToOffset, this, &FcClusteredView::scrollPersonList);
  controller_->onInit();
  // Called directly so that the view has content as soon as it is constructed, without waiting for
  // the event loop.
  rebuild();
}

// The controller is a child of this view and is deleted only after this body, so it can still be
// called here.
FcClusteredView::~FcClusteredView() { controller_->release(); }

// Several changes in one turn of the event loop rebuild once.
void FcClusteredView::scheduleRebuild() {
  if (rebuild_pending_) return;
  rebuild_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change raised while rebuilding schedules another one
    // instead of being swallowed.
    rebuild_pending_ = false;
    rebuild();
  });
}

FcClusteredView::Layout FcClusteredView::layoutNow() const {
  // Loading is asked first, because the lists may still be empty then and would pass for a project
  // without data.
  if (controller_->isLoading()) return Layout::loading;
  // Empty means nothing of any kind: no persons but 3 unclassified photos still gets the row
  // layout.
  if (controller_->clusters().isEmpty() && controller_->isolatedClusters().isEmpty() &&
      controller_->unclassifiedImageCount() == 0) {
    return Layout::empty;
  }
  return controller_->isClusterListExpanded() ? Layout::expanded : Layout::row;
}

namespace {

// A fixed holder for one section. Its place in the row stays while replaceSection swaps the widget
// inside, so neighbouring sections are not touched.
QWidget* sectionSlot() {
  auto* slot = new QWidget;
  auto* v = new QVBoxLayout(slot);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  return slot;
}

QString faceKey(const std::optional<FaceModel>& face) {
  // A dash stands for no face. A face 7 without an image gives "7@", so a picture that arrives
  // later changes the key.
  if (!face) return QStringLiteral("-");
  return QStringLiteral("%1@%2").arg(face->id).arg(face->image ? face->image->path : QString());
}

}  // namespace

// A click that only changes which persons or photos are selected keeps every
// tile and avatar; opening another person rebuilds the photos alone.
void FcClusteredView::rebuild() {
  const Layout layout = layoutNow();
  // Loading and empty have no slots to update, so they are built whole even when the layout is the
  // same as before.
  if (layout != layout_ || layout == Layout::loading || layout == Layout::empty) {
    buildLayout(layout);
    return;
  }
  const QString list = listKey();
  if (list != list_key_) {
    list_key_ = list;
    replaceSection(list_slot_, buildPersonList());
  }
  // The expanded layout has the person list alone; the other slots are null there and must not be
  // touched.
  if (layout == Layout::row) {
    const QString suspected = suspectedKey();
    if (suspected != suspected_key_) {
      suspected_key_ = suspected;
      const bool shown = controller_->isSuspectedSelected();
      // Passing nullptr empties the slot when the column closes. Slot and separator are hidden
      // with it, so no gap is left in the row.
      replaceSection(suspected_slot_, shown ? buildSuspectedColumn() : nullptr);
      suspected_slot_->setVisible(shown);
      suspected_line_->setVisible(shown);
    }
    const QString photos = photoKey();
    if (photos != photo_key_) {
      photo_key_ = photos;
      replaceSection(photo_slot_, buildPhotoPane());
    }
    // Taken before the sidebar gets new inputs, which may change the person whose name is being
    // typed.
    if (auto draft = EditableNameWidget::takeDraft(sidebar_)) name_draft_ = draft;
    updateSidebar();
  }
  // Selection marks are not what the keys compare, so tiles that were kept get theirs here.
  refreshInPlace();
  // The draft is kept only if it found no field and the controller is still loading; the build
  // after the load then tries again.
  if (EditableNameWidget::restoreDraft(content_, name_draft_) || !controller_->isLoading()) name_draft_.reset();
}

// Empties the slot and puts the next widget in, or leaves it empty for null. The caller stores the
// matching key itself.
void FcClusteredView::replaceSection(QWidget* slot, QWidget* next) {
  QLayout* box = slot->layout();
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      if (auto draft = EditableNameWidget::takeDraft(old)) name_draft_ = draft;
      // Hidden at once: it may hold the tile whose click is being handled.
      old->hide();
      old->deleteLater();
    }
    // takeAt hands the layout item to the caller, so it is deleted here; the widget in it is a
    // separate object and goes later through deleteLater.
    delete item;
  }
  if (next) box->addWidget(next);
}

void FcClusteredView::refreshInPlace() {
  // There is no content before the first layout has been built.
  if (!content_) return;
  // Person items were given the controller and no selected flag, so a repaint is enough. Photo and
  // round tiles were given a flag and need it set anew.
  for (FcPersonItem* item : content_->findChildren<FcPersonItem*>()) item->update();
  for (FcFacePhotoTile* tile : content_->findChildren<FcFacePhotoTile*>()) {
    tile->setSelected(controller_->isImageSelected(tile->imageId()));
  }
  // The entry is found by the object name buildPersonList gave it. It is absent when there are no
  // suspected persons and in the expanded list.
  if (auto* suspected = content_->findChild<FcRoundTile*>(QStringLiteral("fcSuspectedEntry"))) {
    suspected->setSelected(controller_->isSuspectedSelected());
  }
  if (auto* unclassified = content_->findChild<FcRoundTile*>(QStringLiteral("fcUnclassifiedEntry"))) {
    unclassified->setSelected(controller_->isUnclassifiedSelected());
  }
}

void FcClusteredView::updateSidebar() {
  ImageDetailSidebarInputs inputs;
  inputs.currentCluster = controller_->currentCluster();
  inputs.selectedImage = controller_->getSelectedSingleImage();
  inputs.selectedCount = int(controller_->selectedImageIds().size());
  inputs.unclassified = controller_->isUnclassifiedSelected();
  sidebar_->setInputs(inputs);
}

// Lists what buildPersonList turns into widgets, in display order, so a new sorting changes the
// key as well. The width counts only while expanded, where it decides the number of columns;
// collapsed it is written as 0, so resizing keeps the tiles.
QString FcClusteredView::listKey() const {
  const bool expanded = controller_->isClusterListExpanded();
  QString key = QStringLiteral("%1|%2|%3|%4").arg(int(expanded)).arg(int(controller_->isolatedClusters().isEmpty()))
                    .arg(controller_->unclassifiedImageCount()).arg(expanded ? width() : 0);
  for (const ClusterModel& c : controller_->clusters()) {
    // The character \x01 stands for a missing name and so keeps it apart from an empty one.
    key += QStringLiteral("|%1:%2:%3:%4").arg(c.id).arg(c.name.value_or(QStringLiteral("\x01"))).arg(c.imageCount)
               .arg(faceKey(c.representativeFace));
  }
  return key;
}

QString FcClusteredView::suspectedKey() const {
  if (!controller_->isSuspectedSelected()) return QStringLiteral("-");
  // The plus sign separates an open column without persons from a closed one, which is a dash.
  QString key = QStringLiteral("+");
  for (const ClusterModel& c : controller_->isolatedClusters()) {
    key += QStringLiteral("|%1:%2:%3").arg(c.id).arg(c.name.value_or(QStringLiteral("\x01"))).arg(faceKey(c.representativeFace));
  }
  return key;
}

// Covers what the photo pane shows: its mode, title, counts, scene tabs and photos. The photo
// selection is left out, so selecting photos does not rebuild the tiles.
QString FcClusteredView::photoKey() const {
  const bool unclassified = controller_->isUnclassifiedSelected();
  const bool suspected = controller_->isSuspectedSelected();
  const QList<qint64>& order = controller_->selectedClusterOrder();
  // The person is the last one in selection order, or -1 for none. The number of selected persons
  // is written as 0 unless it exceeds 1, since the chip that shows it appears from two on.
  QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(int(unclassified))
                    .arg(int(suspected))
                    .arg(order.isEmpty() ? -1 : order.last())
                    .arg(int(controller_->isLoadingImages()))
                    .arg(controller_->clusterImages().size())
                    .arg(controller_->selectedClusterIds().size() > 1 ? controller_->selectedClusterIds().size() : 0)
                    .arg(width());
  const auto& current = controller_->currentCluster();
  key += QStringLiteral("|%1").arg(current && current->name ? *current->name : QStringLiteral("\x01"));
  if (controller_->clusterSceneTabsVisible()) {
    key += QStringLiteral("|tab%1").arg(controller_->clusterPhotoSceneTabIndex());
    const QList<FcSceneCluster> scenes = controller_->personClusterSceneTabs();
    // Index 0 is the tab for all photos and has no scene name. Two scenes give the indexes 0 to 2,
    // with scene i - 1 behind index i, hence the <= in the loop.
    for (int i = 0; i <= scenes.size(); ++i) {
      key += QStringLiteral("|%1:%2").arg(i == 0 ? QString() : scenes[i - 1].name).arg(controller_->clusterSceneTabImageCount(i));
    }
  }
  // The ids are written in display order, because the tiles' handlers remember their position in
  // this list.
  for (const ImageModel& image : controller_->displayedClusterImages()) key += QStringLiteral("|%1").arg(image.id);
  return key;
}

void FcClusteredView::buildLayout(Layout layout) {
  // A name being typed survives the rebuild (and the loading view of a
  // reload), uncommitted.
  if (auto draft = EditableNameWidget::takeDraft(content_)) name_draft_ = draft;
  // Asked separately, because the sidebar is a child of content_ only in the row layout; otherwise
  // it belongs to the view itself.
  if (auto draft = EditableNameWidget::takeDraft(sidebar_)) name_draft_ = draft;
  // The sidebar leaves the old content before that goes.
  sidebar_->setParent(this);
  sidebar_->hide();
  layout_ = layout;
  // These point into the content that is about to go. Layouts that do not make a section leave its
  // pointer null and its key empty.
  list_slot_ = suspected_slot_ = suspected_line_ = photo_slot_ = nullptr;
  list_key_.clear();
  suspected_key_.clear();
  photo_key_.clear();
  QWidget* next = nullptr;
  if (layout == Layout::loading) {
    next = new QWidget;
    auto* v = new QVBoxLayout(next);
    v->addWidget(new ProgressRing(36, 3, next), 0, Qt::AlignCenter);
  } else if (layout == Layout::empty) {
    next = hint(QStringLiteral("没有人物数据"));
  } else {
    // The key is taken together with the widgets, so the next rebuild compares against what is
    // really on show.
    list_key_ = listKey();
    list_slot_ = sectionSlot();
    list_slot_->layout()->addWidget(buildPersonList());
    if (layout == Layout::expanded) {
      next = list_slot_;
    } else {
      next = new QWidget;
      auto* row = new QHBoxLayout(next);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(0);
      row->addWidget(list_slot_);
      suspected_key_ = suspectedKey();
      suspected_line_ = separator();
      // Slot and separator are made even when the column is closed, so rebuild can open it later
      // without laying out the row again.
      suspected_slot_ = sectionSlot();
      const bool suspected = controller_->isSuspectedSelected();
      if (suspected) suspected_slot_->layout()->addWidget(buildSuspectedColumn());
      suspected_line_->setVisible(suspected);
      suspected_slot_->setVisible(suspected);
      row->addWidget(suspected_line_);
      row->addWidget(suspected_slot_);
      row->addWidget(separator());
      photo_key_ = photoKey();
      photo_slot_ = sectionSlot();
      photo_slot_->layout()->addWidget(buildPhotoPane());
      // The stretch of 1 gives the photos the width that the lists and the sidebar leave.
      row->addWidget(photo_slot_, 1);
      row->addWidget(separator());
      row->addWidget(sidebar_);
      // It was hidden above while it changed parents, so adding it to the row is not enough to
      // show it.
      sidebar_->show();
      updateSidebar();
    }
  }
  if (content_) {
    stack_->removeWidget(content_);
    // Hidden now but deleted later: the call may come from a widget inside the old content, which
    // must outlive its own handler.
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  stack_->addWidget(content_);
  stack_->setCurrentWidget(content_);
  // Dropped when its person is gone from a loaded view.
  if (EditableNameWidget::restoreDraft(content_, name_draft_) || !controller_->isLoading()) name_draft_.reset();
}

QWidget* FcClusteredView::buildListHeader() {
  auto* header = new QWidget;
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  h->addWidget(heading(QStringLiteral("人物 (%1)").arg(controller_->clusters().size())));
  h->addStretch();
  const bool expanded = controller_->isClusterListExpanded();
  auto* expand = glyphButton(expanded ? QStringLiteral("⤡") : QStringLiteral("⤢"), 16,
                             expanded ? QStringLiteral("收起") : QStringLiteral("展开"));
  expand->setObjectName(QStringLiteral("fcExpandButton"));
  connect(expand, &QPushButton::clicked, this, [this] { controller_->toggleClusterListExpanded(); });
  h->addWidget(expand);
  h->addSpacing(10);
  auto* sort = glyphButton(QStringLiteral("⇅"), 12, QString());
  sort->setObjectName(QStringLiteral("fcSortButton"));
  // The menu opens at the button's lower left corner, converted to screen coordinates as popup
  // expects.
  connect(sort, &QPushButton::clicked, this, [this, sort] { openSortMenu(sort->mapToGlobal(sort->rect().bottomLeft())); });
  h->addWidget(sort);
  return header;
}

void FcClusteredView::fillSortMenu(QMenu* menu) {
  const std::pair<QString, ClusterSortType> keys[] = {{QStringLiteral("按照片数量"), ClusterSortType::imageCount},
                                                      {QStringLiteral("按可信度"), ClusterSortType::confidence}};
  const std::pair<QString, ClusterSortOrder> orders[] = {{QStringLiteral("升序"), ClusterSortOrder::ascending},
                                                         {QStringLiteral("降序"), ClusterSortOrder::descending}};
  for (const auto& [keyText, key] : keys) {
    QMenu* sub = menu->addMenu(keyText);
    for (const auto& [orderText, order] : orders) {
      QAction* item = sub->addAction(orderText);
      item->setCheckable(true);
      // Both key and order must match, so of the four entries one at most is ticked.
      item->setChecked(controller_->sortType() == key && controller_->sortOrder() == order);
      // The init captures copy key and order, because they are structured bindings that end with
      // the loop.
      connect(item, &QAction::triggered, this, [this, menu, key = key, order = order] {
        // The choice sits in a submenu, so the top menu is closed explicitly before the new
        // sorting takes effect.
        menu->close();
        controller_->setSort(key, order);
      });
    }
  }
}

// Returns at once while the menu stays open. A new menu is made for each opening and deletes
// itself on closing, so the returned pointer must not be used after that.
QMenu* FcClusteredView::openSortMenu(QPoint at) {
  auto* menu = new QMenu(this);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcSortMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fillSortMenu(menu);
  menu->popup(at);
  return menu;
}

// Works while the view has the keyboard focus, which mouseReleaseEvent takes after a click.
void FcClusteredView::keyPressEvent(QKeyEvent* event) {
  // Ctrl (or Meta) and A select every displayed photo.
  if (event->key() == Qt::Key_A && ctrlOf(event->modifiers())) {
    controller_->selectAllImages();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FcClusteredView::mousePressEvent(QMouseEvent* event) {
  // Remembered at the press, so the release can tell whether the click in between changed the
  // selection.
  selected_at_press_ = int(controller_->selectedImageIds().size());
  QWidget::mousePressEvent(event);
}

// A click on empty space of the photos clears their selection, unless the
// click changed it.
void FcClusteredView::mouseReleaseEvent(QMouseEvent* event) {
  setFocus();
  // Only a pane with photos or scene tabs carries this name; the hints and the progress ring do
  // not, so clicks on them clear nothing.
  auto* pane = findChild<QWidget*>(QStringLiteral("fcPhotoPane"));
  if (pane && pane->rect().contains(pane->mapFrom(this, event->position().toPoint()))) {
    QPointer<FcClusteredView> self(this);
    const int remembered = selected_at_press_;
    // Put off by one turn so that other handlers of the click finish first. With 3 photos selected
    // at the press and still 3 now, the selection is cleared; with 4 now, the click added one and
    // the selection stays.
    QTimer::singleShot(0, this, [self, remembered] {
      if (!self) return;
      const int now = int(self->controller_->selectedImageIds().size());
      if (now == remembered && now != 0) self->controller_->clearSelection();
    });
  }
  QWidget::mouseReleaseEvent(event);
}

// Builds the header and the grid of tiles: persons first, then in the collapsed list the entries
// for suspected and unclassified photos, and the tile for adding a person last.
QWidget* FcClusteredView::buildPersonList() {
  const bool expanded = controller_->isClusterListExpanded();
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("fcPersonList"));
  if (!expanded) panel->setFixedWidth(kListWidth);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(5, 12, 5, 0);
  const QList<ClusterModel> persons = controller_->clusters();
  v->addWidget(buildListHeader());
  auto* host = new QWidget;
  QGridLayout* grid = tileGrid(host);
  QList<QWidget*> tiles;
  // Collapsed: two columns beside the bar; expanded: tiles of 120 over the full width.
  const int tileWidth = expanded ? kExpandedTileMax : kListTileWidth;
  // Gives 120 by 160 when expanded. Collapsed, the width is (200 - 10 - 10 - 6) / 2 = 87 and the
  // height 87 / 0.72, rounded to 121.
  const QSize tileSize(tileWidth, qRound(tileWidth / (expanded ? 0.75 : 0.72)));
  for (int i = 0; i < persons.size(); ++i) tiles << new FcPersonItem(controller_, persons[i], i, false, tileWidth);
  // The expanded layout has neither a suspected column nor a photo pane, so the entries that open
  // them are left out there.
  if (!expanded && !controller_->isolatedClusters().isEmpty()) {
    auto* tile = new FcRoundTile(QStringLiteral("疑似分类"), QString(), controller_->isSuspectedSelected(),
                                 [this](Qt::KeyboardModifiers m) { controller_->selectSuspected(ctrlOf(m), shiftOf(m)); });
    tile->setObjectName(QStringLiteral("fcSuspectedEntry"));
    tile->setFixedSize(tileSize);
    tiles << tile;
  }
  if (!expanded && controller_->unclassifiedImageCount() > 0) {
    auto* tile = new FcRoundTile(QStringLiteral("未分类"),
                                 QString::number(controller_->unclassifiedImageCount()),
                                 controller_->isUnclassifiedSelected(), [this](Qt::KeyboardModifiers m) {
                                   controller_->selectUnclassified(ctrlOf(m), shiftOf(m));
                                 });
    tile->setObjectName(QStringLiteral("fcUnclassifiedEntry"));
    tile->setFixedSize(tileSize);
    tiles << tile;
  }
  auto* add = new FcRoundTile(QStringLiteral("添加人物"), QString(), false,
                              [this](Qt::KeyboardModifiers) { showCreatePersonDialog(this, controller_); });
  add->setPlus(true);
  add->setObjectName(QStringLiteral("fcAddPersonTile"));
  add->setFixedSize(tileSize);
  tiles << add;
  // Expanded: as many columns of tiles (10 apart) as the width takes.
  const int columns = expanded ? std::max(1, (width() - 10 + 10) / (tileWidth + 10)) : 2;
  // Fills row by row. At a width of 800 the expanded list has 800 / 130 = 6 columns, which take 6
  // * 120 + 5 * 10 = 770; tile 7 then goes to row 1, column 1. The lower limit of 1 keeps a narrow
  // view from dividing by zero.
  for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / columns, i % columns);
  QScrollArea* scroll = expanded ? scrolled(host) : scrolledListColumn(host);
  // scrollPersonList finds the scroll area by this name, since the widget is replaced whenever the
  // list is rebuilt.
  scroll->setObjectName(QStringLiteral("fcPersonListScroll"));
  v->addWidget(scroll, 1);
  return panel;
}

// The current person's tile comes into view; the controller's offset counts
// rows of its own nominal height, so the tile itself is the better guide.
void FcClusteredView::scrollPersonList(double offset) {
  QPointer<FcClusteredView> self(this);
  // After the rebuild that the selection scheduled.
  QTimer::singleShot(0, this, [self, offset] {
    if (!self) return;
    auto* scroll = self->findChild<QScrollArea*>(QStringLiteral("fcPersonListScroll"));
    // The loading and empty layouts have no person list, so there is nothing to scroll.
    if (!scroll) return;
    const std::optional<qint64> current = self->controller_->lastSelectedClusterId();
    auto* item = current ? scroll->findChild<FcPersonItem*>(QStringLiteral("cluster_%1").arg(*current)) : nullptr;
    if (item) {
      // The margin of 15 equals the vertical gap between tiles, so the tile does not stick to the
      // edge.
      scroll->ensureWidgetVisible(item, 0, 15);
    } else {
      // Without a current person, or without a tile for it in the list, the controller's offset is
      // used after all.
      scroll->verticalScrollBar()->setValue(int(offset));
    }
  });
}

QWidget* FcClusteredView::buildSuspectedColumn() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("fcSuspectedColumn"));
  panel->setFixedWidth(kListWidth);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(5, 12, 5, 0);
  const QList<ClusterModel> isolated = controller_->isolatedClusters();
  v->addWidget(heading(QStringLiteral("疑似分类 (%1)").arg(isolated.size())));
  auto* host = new QWidget;
  QGridLayout* grid = tileGrid(host);
  for (int i = 0; i < isolated.size(); ++i) {
    // Always two columns, in the same width as the collapsed person list. The argument true sets
    // these items apart from those of the main list, which get false.
    grid->addWidget(new FcPersonItem(controller_, isolated[i], i, true, kListTileWidth), i / 2, i % 2);
  }
  v->addWidget(scrolledListColumn(host), 1);
  return panel;
}

// Returns either a hint, a progress ring or the pane with photos. The order of the checks matters:
// first whether anything is chosen, then loading, and only then emptiness, so a person whose
// photos are on their way is not reported as having none.
QWidget* FcClusteredView::buildPhotoPane() {
  const bool unclassified = controller_->isUnclassifiedSelected();
  const bool suspected = controller_->isSuspectedSelected();
  const QList<qint64>& order = controller_->selectedClusterOrder();
  if (order.isEmpty() && !unclassified && !suspected) return hint(QStringLiteral("请选择一个人物"));
  // The suspected column is open but no person in it has been picked yet.
  if (suspected && order.isEmpty()) return hint(QStringLiteral("选择一个人物查看"));
  if (controller_->isLoadingImages()) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->addWidget(new ProgressRing(36, 3, w), 0, Qt::AlignCenter);
    return w;
  }
  if (controller_->clusterImages().isEmpty()) return hint(QStringLiteral("该人物没有任何照片"));

  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("fcPhotoPane"));
  auto* v = new QVBoxLayout(pane);
  v->setContentsMargins(12, 12, 12, 0);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  QString title = QStringLiteral("未分类");
  if (!unclassified) {
    const auto& current = controller_->currentCluster();
    // An empty name is treated like a missing one: person 12 is then titled by its number, and 0
    // stands in when no id is known.
    title = current && current->name && !current->name->isEmpty()
                ? *current->name
                : QStringLiteral("人物 #%1").arg(controller_->lastSelectedClusterId().value_or(0));
  }
  auto* titleLabel = heading(title);
  titleLabel->setObjectName(QStringLiteral("fcPhotoPaneTitle"));
  titleLabel->setWordWrap(true);
  header->addWidget(titleLabel);
  // Counts the photos before the scene tab narrows them, so the number stays the same when tabs
  // change.
  auto* count = new QLabel(QStringLiteral("共 %1 张照片").arg(controller_->clusterImages().size()));
  count->setFont(theme::font(12));
  count->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  header->addWidget(count);
  if (controller_->selectedClusterIds().size() > 1) {
    auto* chip = new QLabel(QStringLiteral("已选 %1 个人物").arg(controller_->selectedClusterIds().size()));
    chip->setFont(theme::font(11));
    chip->setStyleSheet(QStringLiteral("color:#00E64B;"));
    header->addWidget(chip);
  }
  header->addStretch();
  v->addLayout(header);
  if (controller_->clusterSceneTabsVisible()) {
    v->addSpacing(10);
    QList<SceneTab> tabs{{0, QStringLiteral("全部"), controller_->clusterSceneTabImageCount(0)}};
    const QList<FcSceneCluster> scenes = controller_->personClusterSceneTabs();
    // Tab 0 shows all photos and scene i becomes tab i + 1. The controller's counts and
    // setClusterPhotoSceneTab use the same numbering.
    for (int i = 0; i < scenes.size(); ++i) tabs << SceneTab{i + 1, scenes[i].name, controller_->clusterSceneTabImageCount(i + 1)};
    v->addWidget(buildSceneTabsRow(tabs, controller_->clusterPhotoSceneTabIndex(),
                                   [this](int index) { controller_->setClusterPhotoSceneTab(index); }));
  }

  const QList<ImageModel> photos = controller_->displayedClusterImages();
  // The person does have photos here, just none in the chosen scene, so the tabs stay visible
  // above the hint.
  if (photos.isEmpty()) {
    v->addWidget(hint(QStringLiteral("该场景下暂无照片")), 1);
    return pane;
  }
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(kPhotoGap);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The view's own width is known; the photo pane takes what the lists leave.
  const int lists = kListWidth * (suspected ? 2 : 1) + sidebar_->width() + 40;
  // n tiles take 205 * n - 5, so one gap is added before dividing. With 860 left for photos, 865 /
  // 205 gives 4 columns. A view narrower than the lists still gets one.
  const int columns = std::max(1, (width() - lists + kPhotoGap) / (kPhotoEdge + kPhotoGap));
  // The unclassified photos box no person in particular.
  const std::optional<qint64> highlighted = unclassified ? std::nullopt : controller_->lastSelectedClusterId();
  for (int i = 0; i < photos.size(); ++i) {
    // Copied, because the tile's handlers outlive this list.
    const ImageModel image = photos[i];
    auto* tile = new FcFacePhotoTile(image, kPhotoEdge, highlighted, controller_->isImageSelected(image.id), database_,
                                     [this, image, i](Qt::KeyboardModifiers m) {
                                       // The list is read again at the click, yet i still fits it:
                                       // photoKey holds the ids in order, so a changed order
                                       // brings new tiles.
                                       controller_->toggleSelection(image.id, i, controller_->displayedClusterImages(),
                                                                    ctrlOf(m), shiftOf(m));
                                       // Brings the tiles' marks and the sidebar up to date after
                                       // the selection; a rebuild already pending makes this call
                                       // do nothing.
                                       scheduleRebuild();
                                     });
    tile->setObjectName(QStringLiteral("image_item_%1").arg(image.id));
    tile->setContextHandler([this, id = image.id, i](Qt::KeyboardModifiers m, QPoint at) {
      fcShowPhotoContextMenu(this, controller_, id, i, m, at);
    });
    // Runs when the tile asks for its drag, so the drag is built from the controller's state at
    // that moment.
    tile->setDragSource([this, id = image.id] { return fcStartPhotoDrag(controller_, id); });
    grid->addWidget(tile, i / columns, i % columns);
  }
  v->addWidget(scrolled(host), 1);
  return pane;
}

}  // namespace zv::fc

#include "moc_clustered_view.cpp"
