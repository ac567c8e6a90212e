/*
 * Keeps a horizontal row of photo tiles in step with the project session. Session changes,
 * thumbnail events and the filter and sort menus all lead to rebuild(), which takes the visible
 * order from order_, refreshes the toolbar and reuses tiles by photo id, making new ones in
 * batches over several turns of the event loop. Taps, steps, deletes and clearing the selection
 * leave through callbacks_, and the resulting change returns as a session signal. The visible
 * order is reported to the session separately, from a zero timer.
 */
#include "page/portrait_retouch/view/pr_photo_list.h"

#include "constants/theme.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/controls/menu_entry.h"
#include "page/portrait_retouch/view/pr_photo_image.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_thumbnail.h"
#include "utils/event_bus.h"
#include "utils/import_path_filter.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zv {

namespace {

// Used for the layout's margins and spacing and for the hit test in handlePointerDown, which
// computes tile positions from it; the two have to agree.
constexpr int kTileGap = 10;
constexpr int kListStripHeight = 100;
constexpr int kControlHeight = 26;
constexpr int kThumbDecodeWidth = 300;
// About 5 ms of the interface thread's time on a busy machine.
constexpr int kNewTilesPerTurn = 20;
// New photos up to this many get their tiles in the turn they come in.
constexpr int kNewTilesAtOnce = 8;

QToolButton* toolbarButton(const QString& text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setFixedHeight(kControlHeight);
  b->setCursor(Qt::PointingHandCursor);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setStyleSheet(QStringLiteral(
      "QToolButton{color:rgba(255,255,255,204);background:rgba(255,255,255,26);border:none;border-radius:2px;"
      "padding:0 8px;font-size:12px;}QToolButton:hover{color:white;background:rgba(255,255,255,38);}"
      "QToolButton:disabled{color:rgba(255,255,255,80);}"));
  return b;
}

QString checked(const QString& label, bool on) { return (on ? QStringLiteral("✓ ") : QStringLiteral("    ")) + label; }

}  // namespace

PrPhotoListView::PrPhotoListView(PrProjectSession* session, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), session_(session), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("prPhotoList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 0);
  column->setSpacing(0);
  // The toolbar comes first because rebuild(), called at the end of this constructor, writes to
  // its buttons and labels.
  column->addWidget(buildToolbar());

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("prPhotoStrip"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFixedHeight(kListStripHeight + 8);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral(
      "QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"
      "QScrollBar:horizontal{height:6px;background:transparent;}"
      "QScrollBar::handle:horizontal{background:rgba(255,255,255,80);border-radius:3px;min-width:18px;}"
      "QScrollBar::add-line,QScrollBar::sub-line{width:0;}"));
  strip_ = new QWidget;
  strip_->setObjectName(QStringLiteral("prPhotoStripContent"));
  strip_row_ = new QHBoxLayout(strip_);
  strip_row_->setContentsMargins(kTileGap, kTileGap, kTileGap, kTileGap);
  strip_row_->setSpacing(kTileGap);
  strip_row_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The scroll area takes ownership of strip_, which was made without a parent.
  scroll_->setWidget(strip_);
  strip_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  // A click on a tile gives the scroll area the focus: its arrow keys move
  // the photo rather than the scroll bar.
  scroll_->installEventFilter(this);
  column->addWidget(scroll_);

  QPointer<PrPhotoListView> self(this);
  // The bus knows nothing of this widget's lifetime: the guarded pointer covers a late call, and
  // the destructor removes the listener.
  thumb_listener_ = bus().on(events::kPrThumbnailUpdated, [self](const std::any& payload) {
    if (!self) return;
    std::optional<qint64> id;
    // any_cast matches the exact type, so an id sent as int needs its own test. A payload of
    // another type is ignored.
    if (const auto* v = std::any_cast<qint64>(&payload)) id = *v;
    if (const auto* v = std::any_cast<int>(&payload)) id = *v;
    if (!id) return;
    self->thumb_versions_[*id] += 1;
    // The files of this photo decode again under the new version.
    self->thumb_cache_->removeIf([&](const QHash<QString, QImage>::iterator& it) {
      // The slash before the id keeps photo 5 from also dropping the images of photo 15:
      // "/5_thumb_" does not occur in "/15_thumb_".
      return it.key().contains(QStringLiteral("/%1_thumb_").arg(*id));
    });
    self->order_.invalidate();
    self->rebuild();
  });
  connect(session_, &PrProjectSession::changed, this, &PrPhotoListView::onSessionChanged);
  // Copies for onSessionChanged to compare with; without them the first signal would look like a
  // change of the whole list.
  last_images_ = session_->images();
  last_edited_ = session_->editedIds();
  // The strip is made in the turn the page shows its photos: a project of
  // many photos gets its tiles from the next turn on.
  rebuild(session_->images().size() > kNewTilesAtOnce);
  scheduleNotification();
}

PrPhotoListView::~PrPhotoListView() { bus().off(QString::fromLatin1(events::kPrThumbnailUpdated), thumb_listener_); }

QWidget* PrPhotoListView::buildToolbar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("prPhotoListToolbar"));
  bar->setFixedHeight(kControlHeight + 8);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(8);
  add_button_ = toolbarButton(QStringLiteral("+"), bar);
  add_button_->setObjectName(QStringLiteral("prAddPhotos"));
  add_button_->setFixedWidth(kControlHeight);
  connect(add_button_, &QToolButton::clicked, this, &PrPhotoListView::showAddMenu);
  filter_button_ = toolbarButton(QString(), bar);
  filter_button_->setObjectName(QStringLiteral("prListFilter"));
  connect(filter_button_, &QToolButton::clicked, this, &PrPhotoListView::showFilterMenu);
  sort_button_ = toolbarButton(QString(), bar);
  sort_button_->setObjectName(QStringLiteral("prListSort"));
  connect(sort_button_, &QToolButton::clicked, this, &PrPhotoListView::showSortMenu);
  count_ = new QLabel(bar);
  count_->setObjectName(QStringLiteral("prListCount"));
  count_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,204); font-size: 12px;"));
  row->addWidget(add_button_);
  row->addWidget(filter_button_);
  row->addWidget(sort_button_);
  row->addWidget(count_);
  row->addStretch();
  effect_bar_ = new PrEffectModeBar(callbacks_.onRealtimeSelected, bar);
  row->addWidget(effect_bar_);
  show_original_ = new PrShowOriginalButton(bar);
  row->addWidget(show_original_);
  file_name_ = new QLabel(bar);
  file_name_->setObjectName(QStringLiteral("prCurrentFileName"));
  file_name_->setAlignment(Qt::AlignCenter);
  // The label lies over the whole bar, outside the row layout, so that the name is centred on the
  // bar whatever the buttons' widths. It has to let clicks through to them, and eventFilter
  // resizes it with the bar.
  file_name_->setAttribute(Qt::WA_TransparentForMouseEvents);
  file_name_->setStyleSheet(QStringLiteral("color: #A1A7A8; font-size: 12px;"));
  bar->installEventFilter(this);
  return bar;
}

// The result holds indices into session_->images(), in display order: a position in the strip is
// an index into this list, not into the images.
QList<int> PrPhotoListView::visibleIndices() {
  return order_.visibleIndices(session_->images(), session_->editedIds(), session_->projectPath());
}

bool PrPhotoListView::effectModeBarShown() const { return session_->currentPanel() == PrPanel::Color; }

QString PrPhotoListView::countText() const { return count_->text(); }
QString PrPhotoListView::currentFileName() const { return file_name_->text(); }

void PrPhotoListView::onSessionChanged() {
  const QList<PrImage>& images = session_->images();
  const bool sameList = PrPhotoOrder::samePhotoListMeta(last_images_, images);
  // Has to run before last_images_ is overwritten, since it needs both the old and the new list.
  if (!sameList) order_.invalidateChanged(last_images_, images);
  const bool sameEdited = last_edited_ == session_->editedIds();
  last_images_ = images;
  last_edited_ = session_->editedIds();
  // Photos that come by the dozen (an import) get their tiles from the next
  // turn on: this turn also lays out the page around them.
  rebuild(images.size() - tiles_by_id_.size() > kNewTilesAtOnce);
  if (!sameList || !sameEdited) scheduleNotification();
}

void PrPhotoListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A notification that came due while the view was hidden was dropped, so it is asked for again
  // here.
  scheduleNotification();
}

void PrPhotoListView::scheduleNotification() {
  if (notify_scheduled_) return;
  notify_scheduled_ = true;
  QPointer<PrPhotoListView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the sync, so that a change the session makes in answer can schedule another
    // one.
    self->notify_scheduled_ = false;
    self->syncVisibleOrderNotification();
  });
}

void PrPhotoListView::syncVisibleOrderNotification() {
  if (!isVisible() || !session_->isOpen()) return;
  const QList<int> order = visibleIndices();
  if (last_notified_ && *last_notified_ == order) return;
  // Recorded before the session is told: a nested call during the notification then finds the same
  // order and stops.
  last_notified_ = order;
  session_->onVisibleOrderedIndicesChanged(order);
}

void PrPhotoListView::setFilter(PrListFilter filter) {
  if (filter == order_.filter) return;
  // The session hears of the change while the old filter is still in place; the rebuild follows
  // with the new one.
  session_->onListFilterChanged();
  order_.filter = filter;
  rebuild();
  scheduleNotification();
}

// An empty argument keeps the current value, which lets the sort menu change the field and the
// direction independently.
void PrPhotoListView::setSort(std::optional<PrSortField> field, std::optional<bool> ascending) {
  if (field) order_.sortField = *field;
  if (ascending) order_.ascending = *ascending;
  rebuild();
  scheduleNotification();
}

void PrPhotoListView::showAddMenu() {
  QList<MenuEntry> entries;
  entries << MenuEntry::item(QStringLiteral("选择文件"), [] {
    bus().emitEvent(QString::fromLatin1(events::kPrPhotosAppendRequest), QStringLiteral("file"));
  });
  entries << MenuEntry::item(QStringLiteral("选择文件夹"), [] {
    bus().emitEvent(QString::fromLatin1(events::kPrPhotosAppendRequest), QStringLiteral("folder"));
  });
  QMenu* menu = buildMenuFlyout(entries, this);
  // A new menu is built at every opening with this view as parent; without the attribute the
  // closed ones would pile up until the view goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(add_button_->mapToGlobal(QPoint(0, add_button_->height())));
}

void PrPhotoListView::showFilterMenu() {
  QList<MenuEntry> entries;
  for (PrListFilter f : {PrListFilter::All, PrListFilter::Edited, PrListFilter::NotEdited}) {
    QPointer<PrPhotoListView> self(this);
    // popup() returns at once and the action runs later, hence the guarded pointer rather than a
    // bare this.
    entries << MenuEntry::item(checked(prListFilterLabel(f), f == order_.filter), [self, f] {
      if (self) self->setFilter(f);
    });
  }
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(filter_button_->mapToGlobal(QPoint(0, filter_button_->height())));
}

void PrPhotoListView::showSortMenu() {
  QList<MenuEntry> entries;
  QPointer<PrPhotoListView> self(this);
  for (PrSortField f : {PrSortField::ShootTime, PrSortField::EditTime, PrSortField::FileSize, PrSortField::FileName}) {
    entries << MenuEntry::item(checked(prSortFieldLabel(f), f == order_.sortField), [self, f] {
      if (self) self->setSort(f, std::nullopt);
    });
  }
  MenuEntry separator;
  separator.kind = MenuEntry::Kind::separator;
  entries << separator;
  entries << MenuEntry::item(checked(QStringLiteral("升序"), order_.ascending), [self] {
    if (self) self->setSort(std::nullopt, true);
  });
  entries << MenuEntry::item(checked(QStringLiteral("倒序"), !order_.ascending), [self] {
    if (self) self->setSort(std::nullopt, false);
  });
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(sort_button_->mapToGlobal(QPoint(0, sort_button_->height())));
}

// Brings the toolbar and the tiles in line with the session. It can be called at any time and
// repeatedly: tiles are found by photo id, so unchanged photos keep their widgets and loaded
// thumbnails.
void PrPhotoListView::rebuild(bool newTilesLater) {
  const bool busy = session_->busy();
  add_button_->setEnabled(!busy);
  filter_button_->setEnabled(!busy);
  sort_button_->setEnabled(!busy);
  show_original_->setDisabledLook(busy);
  filter_button_->setText(QStringLiteral("▽ ") + prListFilterLabel(order_.filter) + QStringLiteral(" ▾"));
  sort_button_->setText((order_.ascending ? QStringLiteral("↑ ") : QStringLiteral("↓ ")) +
                        prSortFieldLabel(order_.sortField));
  effect_bar_->setVisible(effectModeBarShown());

  const QList<PrImage>& images = session_->images();
  const QList<int> visible = visibleIndices();
  const int current = session_->currentIndex();
  const QSet<int>& selected = session_->selectedIndices();
  // Photos hidden by the filter are left out of this count, as they are out of the total.
  int s = visible.contains(current) ? 1 : 0;
  for (int i : selected) s += visible.contains(i) ? 1 : 0;
  const int n = int(visible.size());
  count_->setText(s > 0 ? QStringLiteral("已选中 %1 张 / 共 %2 张").arg(s).arg(n) : QStringLiteral("共 %1 张照片").arg(n));
  file_name_->setText(!visible.isEmpty() && visible.contains(current) && current < images.size()
                          ? QFileInfo(images[current].path).fileName()
                          : QString());
  file_name_->setGeometry(file_name_->parentWidget()->rect());

  // A set, so a current photo that is also selected counts once: current 2 with selected {2, 5}
  // gives 2. Unlike the label's count it includes photos the filter hides.
  QSet<int> selection = selected;
  selection.insert(current);
  // The session may tell of several changes in one turn: once a batch of new
  // tiles has come this turn, the rest wait for the rebuild scheduled then.
  const int newTiles = rebuild_scheduled_ || newTilesLater ? 0 : kNewTilesPerTurn;
  int made = 0;
  bool more = false;
  QList<PrPhotoItem*> shown;
  shown.reserve(visible.size());
  QSet<qint64> kept;
  for (int p = 0; p < visible.size(); ++p) {
    const int i = visible[p];
    const PrImage& photo = images[i];
    PrPhotoItem::Inputs in;
    in.photo = photo;
    in.index = i;
    in.position = p;
    in.isEdited = session_->editedIds().contains(photo.id);
    if (i == current) {
      in.border = theme::kAccentGreen;
    } else if (selected.contains(i)) {
      in.border = Qt::white;
    }
    in.isRegenerating = session_->regeneratingIds().contains(photo.id);
    in.busy = busy;
    in.selectedCount = int(selection.size());
    in.highlighted = i == current || selected.contains(i);
    QPointer<PrPhotoListView> self(this);
    // The captured index holds for the current list; each rebuild gives the tile a new closure, so
    // it follows the photo when the list shifts.
    in.onTap = [self, i](Qt::KeyboardModifiers mods) {
      if (self && self->callbacks_.onTap) self->callbacks_.onTap(i, mods);
    };
    in.onDelete = callbacks_.onDelete;
    const ThumbSource source = thumbSourceOf(photo);
    kept.insert(photo.id);
    auto it = tiles_by_id_.find(photo.id);
    if (it == tiles_by_id_.end()) {
      // A large import brings hundreds of photos at once: their tiles come
      // a batch per turn of the event loop, so the window keeps answering.
      if (made == newTiles) {
        more = true;
        // Not a break: later photos may already have tiles, which still need their new inputs and
        // an entry in `kept`, or the sweep below would remove them.
        continue;
      }
      ++made;
      auto* tile = new PrPhotoItem(std::move(in), makeThumbnail(photo, source), strip_);
      it = tiles_by_id_.insert(photo.id, {tile, source});
    } else {
      it->tile->setInputs(std::move(in));
      // A new widget would load and decode again, so the thumbnail is replaced just when its
      // source differs.
      if (!(it->source == source)) {
        it->tile->setThumbnail(makeThumbnail(photo, source));
        it->source = source;
      }
    }
    shown << it->tile;
  }
  // Photos the filter hides lose their tiles too, and get new ones when they are shown again.
  for (auto it = tiles_by_id_.begin(); it != tiles_by_id_.end();) {
    if (kept.contains(it.key())) {
      ++it;
      continue;
    }
    // A tile may be inside its own click handler: it goes after the event.
    it->tile->hide();
    it->tile->deleteLater();
    it = tiles_by_id_.erase(it);
  }
  if (shown != tiles_) {
    // Only the order of the row changes: the tiles themselves stay.
    while (QLayoutItem* item = strip_row_->takeAt(0)) delete item;
    for (PrPhotoItem* tile : std::as_const(shown)) strip_row_->addWidget(tile);
    strip_row_->addStretch();
    tiles_ = std::move(shown);
  }
  // A tile shown in the visible strip lays the whole row out again at once:
  // with a batch of new tiles that is thousands of moves in one turn. The
  // row is laid out once, after all of them are shown.
  strip_row_->setEnabled(false);
  for (PrPhotoItem* tile : std::as_const(tiles_)) tile->show();
  strip_row_->setEnabled(true);
  strip_row_->activate();
  if (more) scheduleRebuild();
}

void PrPhotoListView::scheduleRebuild() {
  if (rebuild_scheduled_) return;
  rebuild_scheduled_ = true;
  QPointer<PrPhotoListView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Has to be cleared before the rebuild, which makes no new tiles while the flag is set; the
    // remaining batches would never come.
    self->rebuild_scheduled_ = false;
    self->rebuild();
  });
}

PrPhotoListView::ThumbSource PrPhotoListView::thumbSourceOf(const PrImage& photo) {
  ThumbSource source;
  const auto crop = session_->cropDisplayInfo().constFind(photo.id);
  if (crop != session_->cropDisplayInfo().constEnd()) source.crop = *crop;
  source.version = thumb_versions_.value(photo.id);
  // The cached thumbnail is looked for once per version: a new one comes
  // with "pr_thumbnail_updated", which raises the version.
  auto resolved = resolved_thumbs_.find(photo.id);
  // The answer is kept with its version even when no file was found, so a photo without a cached
  // thumbnail is not looked up again at each rebuild.
  if (resolved == resolved_thumbs_.end() || resolved->first != source.version) {
    resolved = resolved_thumbs_.insert(photo.id, {source.version, prResolvedThumbFile(session_->cacheDir(), photo.id)});
  }
  if (resolved->second) {
    source.file = *resolved->second;
  } else {
    source.file = photo.path;
    source.embeddedRaw = isCameraRawPath(photo.path);
  }
  if (source.embeddedRaw) {
    source.crop.reset();  // the embedded JPEG is drawn uncropped
    // With a fixed version, a raised one alone does not make the source differ, and the embedded
    // JPEG is not loaded anew.
    source.version = 0;
  }
  return source;
}

// Builds the same key as makeThumbnail, file plus version; a change to one needs the other. Gives
// a null image when the photo has no tile, shows its embedded JPEG or has nothing in the cache
// yet.
QImage PrPhotoListView::shownThumbnail(qint64 id) const {
  const auto it = tiles_by_id_.constFind(id);
  if (it == tiles_by_id_.constEnd() || it->source.embeddedRaw) return {};
  return thumb_cache_->value(it->source.file + QStringLiteral("_%1").arg(it->source.version));
}

QWidget* PrPhotoListView::makeThumbnail(const PrImage& photo, const ThumbSource& source) {
  if (source.embeddedRaw) return makePrPhotoImage(photo.path, kThumbDecodeWidth, Qt::KeepAspectRatioByExpanding, nullptr);
  const QString key = source.file + QStringLiteral("_%1").arg(source.version);
  return new PrThumbnail(source.file, source.crop, thumb_cache_, key);
}

// `x` is relative to the viewport. A plain press in a gap or beyond the last tile clears the
// selection; with Ctrl, Meta or Shift held it is kept.
void PrPhotoListView::handlePointerDown(int x, Qt::KeyboardModifiers modifiers) {
  if (session_->busy() || (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier))) return;
  const qsizetype shown = tiles_.size();
  if (shown == 0) return;
  const int pos = x + scroll_->horizontalScrollBar()->value() - kTileGap;
  if (pos >= 0) {
    // Tiles repeat every 90 px. Unscrolled, x = 195 gives pos 185, slot 2 and r = 5, on a tile; x
    // = 95 gives pos 85, slot 0 and r = 85, in the gap. The left margin gives a negative pos and
    // skips this test.
    const int slot = pos / (kPhotoTileSize + kTileGap);
    const int r = pos - (kPhotoTileSize + kTileGap) * slot;
    if (slot < shown && r <= kPhotoTileSize) return;  // the tile takes it
  }
  if (callbacks_.onClearSelection) callbacks_.onClearSelection();
}

int PrPhotoListView::stepOfKey(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier)) return 0;
  if (event->key() == Qt::Key_Right) return 1;
  if (event->key() == Qt::Key_Left) return -1;
  return 0;
}

bool PrPhotoListView::step(int direction) {
  if (session_->busy() || !callbacks_.onStep) return false;
  const std::optional<int> next = prStripStep(session_->currentIndex(), visibleIndices(), direction);
  if (!next) return false;
  // Taken before the callback, which may change the session's list and so what the index means.
  // The tile is looked up afterwards, and may be missing if its batch has not come yet.
  const qint64 id = session_->images()[*next].id;
  callbacks_.onStep(*next);
  if (const auto it = tiles_by_id_.constFind(id); it != tiles_by_id_.constEnd()) {
    scroll_->ensureWidgetVisible(it->tile, kTileGap, 0);
  }
  return true;
}

bool PrPhotoListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && event->type() == QEvent::KeyPress) {
    auto* e = static_cast<QKeyEvent*>(event);
    // Left and Right never scroll the strip away from the current photo.
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
      if (const int direction = stepOfKey(e)) step(direction);
      // Consumed even with a modifier held or when there is no photo to step to, or the scroll
      // area would handle the key itself.
      return true;
    }
  }
  if (watched == strip_ && event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    // Tiles don't handle the press, so presses on them reach strip_ as well; that is why
    // handlePointerDown tests for a tile. The position is in strip coordinates, so the scroll
    // offset is taken off here and added back there.
    handlePointerDown(int(e->position().x()) - scroll_->horizontalScrollBar()->value(),
                      e->modifiers());
  } else if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* e = static_cast<QWheelEvent*>(event);
    if (!(e->modifiers() & Qt::ShiftModifier)) {
      QScrollBar* bar = scroll_->horizontalScrollBar();
      // Turns the vertical wheel into horizontal scrolling: a usual notch of 120 away from the
      // user moves the strip 120 px towards its start. With Shift held the event goes on to the
      // scroll area.
      bar->setValue(std::clamp(bar->value() - e->angleDelta().y(), bar->minimum(), bar->maximum()));
      return true;
    }
  } else if (event->type() == QEvent::Resize && file_name_ && watched == file_name_->parentWidget()) {
    file_name_->setGeometry(file_name_->parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_pr_photo_list.cpp"
