/*
 * Builds the pane's widgets once and then refreshes them from the controller in rebuild(), which
 * runs at construction, when the controller reports a change, and after a new filter or name
 * query. The filter and query live here, while photos, faces and the busy state are read from the
 * controller on every refresh. Menu and dialog answers come back through setFilter() and
 * setNameQuery(), so button states, the visible page and the tiles change together. The controller
 * is held by a guarded pointer and tested before use, since it may be null.
 */
#include "page/group_photo_roster/gpr_roster_list_pane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/group_photo_roster/gpr_empty_id_import_guide.h"
#include "page/component/group_photo_roster/gpr_glyphs.h"
#include "page/group_photo_roster/gpr_roster_filter_menu.h"
#include "page/group_photo_roster/gpr_roster_id_tile.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"
#include "page/group_photo_roster/gpr_roster_name_search.h"

namespace zv {

namespace {

constexpr int kTileHeight = 108;

}  // namespace

GprRosterListPane::GprRosterListPane(GprProjectDetailController* controller, GprRosterPickers pickers,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller), pickers_(std::move(pickers)) {
  setObjectName(QStringLiteral("gprRosterListPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  filter_button_ = new GprRosterFilterButton(this);
  filter_flyout_ = new AppFlyoutController(this);
  connect(filter_button_, &QPushButton::clicked, this, [this] { openFilterMenu(); });
  header->addWidget(filter_button_);
  header->addStretch();
  // The control only reports clicks. Its keyword changes when setNameQuery() hands the new one
  // back, so a clear click ignored while busy leaves the chip as it was.
  search_ = new GprRosterSearchControl([this] { openNameSearch(); }, [this] {
    if (controller_ && !controller_->isBusy()) setNameQuery(QString());
  }, this);
  header->addWidget(search_);
  const QString iconStyle = QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;border-radius:4px;font-size:13px;}"
      "QPushButton:hover{background:rgba(255,255,255,0.12);}QPushButton:disabled{color:rgba(255,255,255,0.3);}");
  clear_ = new GprGlyphButton(GprGlyph::bin, 16, this);
  clear_->setObjectName(QStringLiteral("gprRosterClear"));
  clear_->setToolTip(QStringLiteral("清空人物"));
  import_ = new GprGlyphButton(GprGlyph::add, 16, this);
  import_->setObjectName(QStringLiteral("gprRosterImport"));
  import_->setToolTip(QStringLiteral("导入人物"));
  for (QPushButton* b : {clear_, import_}) {
    b->setFixedSize(30, 30);
    b->setStyleSheet(iconStyle);
    header->addWidget(b);
  }
  connect(clear_, &QPushButton::clicked, this, [this] { showClearRosterDialog(this, controller_); });
  connect(import_, &QPushButton::clicked, this, [this] { showIdImportMenu(import_, controller_, pickers_); });
  column->addLayout(header);

  body_ = new QStackedWidget(this);
  empty_ = new QWidget(body_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->addStretch();
  guide_ = new GprEmptyIdImportGuide([this](QWidget* card) { showIdImportMenu(card, controller_, pickers_); }, empty_);
  emptyColumn->addWidget(guide_);
  empty_import_ = new QPushButton(QStringLiteral("+ 含姓名的单人照"), empty_);
  empty_import_->setObjectName(QStringLiteral("gprRosterEmptyImport"));
  empty_import_->setFixedHeight(36);
  empty_import_->setCursor(Qt::PointingHandCursor);
  empty_import_->setStyleSheet(QStringLiteral(
      "QPushButton{color:black;background:#00E64B;border:none;border-radius:4px;font-size:14px;font-weight:600;}"
      "QPushButton:disabled{background:rgba(0,230,75,0.35);}"));
  connect(empty_import_, &QPushButton::clicked, this,
          [this] { showIdImportMenu(empty_import_, controller_, pickers_); });
  emptyColumn->addWidget(empty_import_);
  emptyColumn->addStretch();
  no_hits_ = new QLabel(body_);
  no_hits_->setObjectName(QStringLiteral("gprRosterNoHits"));
  no_hits_->setAlignment(Qt::AlignCenter);
  no_hits_->setWordWrap(true);
  no_hits_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  // Created without a parent because setWidget() below makes the scroll area its owner.
  grid_host_ = new QWidget;
  grid_host_->setAutoFillBackground(false);
  // The selector names this one object, so the transparent background is not passed on to the
  // tiles inside it.
  grid_host_->setStyleSheet(QStringLiteral("#gprRosterGrid{background:transparent;}"));
  grid_host_->setObjectName(QStringLiteral("gprRosterGrid"));
  auto* hostColumn = new QVBoxLayout(grid_host_);
  hostColumn->setContentsMargins(0, 0, 0, 0);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(20);
  hostColumn->addLayout(grid_);
  // The stretch takes the spare height, so a few tiles stay at the top and are not spread over the
  // pane.
  hostColumn->addStretch();
  scroll->setWidget(grid_host_);
  // The order of these three calls matters: rebuild() selects the scroll area by index 2, and a
  // page added before it would shift that index.
  body_->addWidget(empty_);
  body_->addWidget(no_hits_);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);
  if (controller_) connect(controller_, &GprProjectDetailController::changed, this, &GprRosterListPane::rebuild);
  // Comes last because it touches the widgets created above. With a null controller it returns at
  // once and the stack stays on its first page, the empty one.
  rebuild();
}

void GprRosterListPane::setFilter(int filter) {
  // Any value but 1 falls back to showing all, so 2 or -1 is stored as 0.
  filter_ = filter == 1 ? 1 : 0;
  rebuild();
}

void GprRosterListPane::setNameQuery(const QString& query) {
  // Stored as given, spaces included. The search control, the filtering and the no-hits text each
  // trim it themselves, so a query of blanks acts as no query.
  query_ = query;
  search_->setKeyword(query);
  rebuild();
}

QFuture<void> GprRosterListPane::openNameSearch() {
  if (!controller_ || controller_->isBusy()) return QtFuture::makeReadyFuture();
  QPointer<GprRosterListPane> self(this);
  // A missing value leaves the query alone, whereas an empty string is an answer and removes the
  // search. The returned future belongs to the continuation, so it finishes after setNameQuery()
  // has rebuilt the tiles.
  return showRosterNameSearchDialog(this, query_.trimmed()).then(this, [self](const std::optional<QString>& text) {
    if (self && text) self->setNameQuery(*text);
  });
}

QMenu* GprRosterListPane::openFilterMenu() {
  if (!controller_ || controller_->isBusy()) return nullptr;
  // The choice arrives later through the callback, so the pane is held by a guarded pointer and a
  // choice made after its destruction does nothing.
  QPointer<GprRosterListPane> self(this);
  return openRosterFilterMenu(filter_button_, filter_flyout_, filter_, int(controller_->idImages().size()),
                              gprUnmatchedIdCount(controller_->groupFaces(), controller_->idImages()),
                              [self](int chosen) {
                                if (self) self->setFilter(chosen);
                              });
}

// The counts cover the whole roster and ignore the name query: with 12 photos, 3 of them unbound,
// the label gives 12 or 3 even while a search shows a single tile.
QString GprRosterListPane::filterLabel() const {
  if (!controller_) return {};
  return filter_ != 0 ? QStringLiteral("未匹配 (%1)").arg(gprUnmatchedIdCount(controller_->groupFaces(), controller_->idImages()))
                      : QStringLiteral("全部 (%1)").arg(controller_->idImages().size());
}

void GprRosterListPane::rebuild() {
  if (!controller_) return;
  const QList<GprGroupFace>& faces = controller_->groupFaces();
  const QList<GprIdImage>& photos = controller_->idImages();
  const bool busy = controller_->isBusy();
  filter_button_->setLabel(filterLabel());
  filter_button_->setEnabled(!busy);
  // openFilterMenu() tests the busy state only when opening, so a menu that is already open has to
  // be closed here.
  if (busy) filter_flyout_->dismissIfOpen();
  search_->setBusy(busy);
  import_->setEnabled(!busy);
  clear_->setEnabled(!busy && !photos.isEmpty());
  empty_import_->setEnabled(!busy);
  // The guide's state is wrong exactly when enabled equals busy, for example enabled while busy is
  // true. The setter is thus called only for a real change.
  if (guide_->guideEnabled() == busy) guide_->setGuideEnabled(!busy);
  filter_button_->setVisible(!photos.isEmpty());
  search_->setVisible(!photos.isEmpty());
  clear_->setVisible(!photos.isEmpty());
  import_->setVisible(!photos.isEmpty());

  const QList<GprIdImage> shown = gprFilteredIdImages(faces, photos, filter_, query_);
  // Refilled before the early returns below, so shownIds() also matches the pages without tiles.
  shown_ids_.clear();
  for (const GprIdImage& p : shown) shown_ids_ << p.id;
  // takeAt() only removes the item from the layout and hands it to the caller, who must delete it,
  // while the tile stays a child of the host. Deletion waits for the event loop, which keeps a
  // tile alive if its own handler led here. Hiding it at once stops it from showing among the new
  // tiles meanwhile.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QString keyword = query_.trimmed();
  if (photos.isEmpty()) {
    body_->setCurrentWidget(empty_);
    return;
  }
  // Only a keyword leads to the no-hits page. When the unmatched filter alone leaves nothing, the
  // code goes on to an empty grid.
  if (!keyword.isEmpty() && shown.isEmpty()) {
    no_hits_->setText(QStringLiteral("没有姓名包含「") + keyword + QStringLiteral("」的人物"));
    body_->setCurrentWidget(no_hits_);
    return;
  }
  body_->setCurrentIndex(2);
  for (int i = 0; i < shown.size(); ++i) {
    const GprIdImage& photo = shown[i];
    auto* tile = new GprRosterIdTile(controller_, photo, grid_host_);
    tile->setFixedHeight(kTileHeight);
    // Fills row by row: index 4 goes to row 1, column 1.
    grid_->addWidget(tile, i / 3, i % 3, Qt::AlignTop);
  }
}

}  // namespace zv

#include "moc_gpr_roster_list_pane.cpp"
