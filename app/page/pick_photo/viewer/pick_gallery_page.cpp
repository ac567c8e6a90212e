/*
 * Shows one photo list as a full-window page, either singly with zoom or as a compare grid, and
 * turns keys and clicks into index moves, compare changes or calls on the controller. The state is
 * index_, the compare set, the thumbnail switch and an optional frozen list; handlers change it
 * and then call rebuild(), which fills the widgets from it. Marks are written to the controller,
 * whose changed signal leads back to rebuild(). Questions and dialogs answer later, so their
 * continuations check that the page still exists. closeViewer() sets closed_, after which
 * rebuild() does nothing.
 */
#include "page/pick_photo/viewer/pick_gallery_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/pick_photo/pick_photo_controller.h"
#include "data/pick_photo/pp_watermark_visual_config.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/screen_util/page_keys.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/pick_photo/pick_ask.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/viewer/pick_compare_grid.h"
#include "page/pick_photo/viewer/pick_viewer_marks.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_strip.h"

namespace zv {

namespace {

constexpr int kPickViewerTitleHeight = 44;
constexpr int kPickStripReturnMs = 150;

QPushButton* pickChevron(const QString& glyph, QWidget* parent) {
  auto* b = new QPushButton(glyph, parent);
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  // A click must not take the keyboard focus away from the page.
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(0,0,0,0.35);border:none;border-radius:20px;"
                                  "font-size:24px;}QPushButton:hover{background:rgba(255,255,255,0.15);}"));
  return b;
}

QLabel* pickViewerText(const QString& style, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setStyleSheet(style);
  return l;
}

}  // namespace

// The start index is only kept from going below 0 here. Its upper end is clamped where it is read,
// in currentPhoto() and rebuild(), because the list can shrink while the page is open.
PickGalleryPage::PickGalleryPage(PickViewerKind kind, PickPhotoController* controller, int startIndex,
                                 DialogRoute* route, QWidget* parent)
    : QWidget(parent), kind_(kind), controller_(controller), route_(route), index_(std::max(0, startIndex)) {
  setObjectName(kind_ == PickViewerKind::allPhotos ? QStringLiteral("pickGalleryPage") : QStringLiteral("pickedGalleryPage"));
  setProperty("zvPlacesItself", true);
  // A plain QWidget subclass paints its style sheet background only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickGalleryPage,#pickedGalleryPage{background:#18181A;}"));
  setFocusPolicy(Qt::StrongFocus);
  // Its keys wherever the focus sits while it is on top (a widget of the
  // screen under it may keep the focus), and none goes past it.
  new PageKeys(this, [this](QKeyEvent* event) {
    event->type() == QEvent::KeyPress ? keyPressEvent(event) : keyReleaseEvent(event);
    return true;
  });
  // With a star or flag filter on, a new mark could make the current photo fail the filter and
  // drop out of the list under the user. The list is therefore frozen as it is on opening, and
  // photos() returns this copy from then on.
  if (kind_ == PickViewerKind::allPhotos && controller_->pickMode() == 1 &&
      (controller_->starFilter() >= 1 || controller_->flagFilter() != 0)) {
    snapshot_ = controller_->filteredByStarList();
  }
  // Star mode reads marks from key presses, which an input method could otherwise take for
  // composing text. Each way out has to turn it on again: closeViewer(), the destructor, and
  // openRemarkDialog() while its dialog is up.
  if (starMode()) ImeUtil::disable();

  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

  // Title row: the drag area under everything, the close button at the right.
  title_row_ = new QWidget(this);
  title_row_->setFixedHeight(kPickViewerTitleHeight);
  drag_ = new MyMoveWindow(false, title_row_);
  auto* titleLayout = rowLayout(title_row_, {0, 0, 0, 0}, 0);
  normal_header_ = new QWidget(title_row_);
  auto* header = rowLayout(normal_header_, {20, 0, 0, 0}, 0);
  counter_ = pickViewerText(QStringLiteral("color:white;font-size:14px;"), normal_header_);
  counter_->setObjectName(QStringLiteral("pickViewerCounter"));
  counter_->setTextFormat(Qt::RichText);
  header->addWidget(counter_);
  header->addSpacing(30);
  name_ = pickViewerText(QStringLiteral("color:rgba(255,255,255,0.5);font-size:12px;"), normal_header_);
  name_->setObjectName(QStringLiteral("pickViewerName"));
  header->addWidget(name_);
  header->addStretch();
  auto* tools = new QHBoxLayout;
  tools->setSpacing(20);
  help_ = pickViewerText(QStringLiteral("color:white;font-size:16px;"), normal_header_);
  help_->setObjectName(QStringLiteral("pickViewerHelp"));
  help_->setText(QStringLiteral("ⓘ"));
  help_->setToolTip(pickViewerHelpLines(kind_ == PickViewerKind::pickedPhotos, controller_->pickMode()).join(QStringLiteral("<br>")));
  tools->addWidget(help_);
  remark_ = new PickViewerIconButton(IconNames::bianjisekuai, 16, normal_header_);
  remark_->setObjectName(QStringLiteral("pickViewerRemark"));
  connect(remark_, &QAbstractButton::clicked, this, [this] { openRemarkDialog(currentPhoto()); });
  tools->addWidget(remark_);
  title_zoom_out_ = new PickViewerIconButton(IconNames::sousuobianxiao, 20, normal_header_);
  title_zoom_in_ = new PickViewerIconButton(IconNames::sousuofangda, 20, normal_header_);
  connect(title_zoom_out_, &QAbstractButton::clicked, this, [this] { zoom(false); });
  connect(title_zoom_in_, &QAbstractButton::clicked, this, [this] { zoom(true); });
  tools->addWidget(title_zoom_out_);
  tools->addWidget(title_zoom_in_);
  // The check is built in its delete form for picked photos in pass mode; this is settled once, at
  // construction.
  const bool deleteBox = kind_ == PickViewerKind::pickedPhotos && controller_->isPassMode();
  check_ = new PickViewerCheck(deleteBox, normal_header_);
  connect(check_, &QAbstractButton::clicked, this, [this] { pickControl(currentPhoto()); });
  tools->addWidget(check_);
  star_bar_ = new PickViewerStarFlagBar(
      kind_ == PickViewerKind::allPhotos, [this](int n) { starsFor(currentPhoto(), n); },
      [this](int f) { flagFor(currentPhoto(), f); }, normal_header_);
  tools->addWidget(star_bar_);
  header->addLayout(tools);
  header->addStretch();
  titleLayout->addWidget(normal_header_, 1);
  compare_header_ = new QWidget(title_row_);
  auto* compareRow = rowLayout(compare_header_, {0, 0, 0, 0}, 25);
  auto* back = new QPushButton(QStringLiteral("‹"), compare_header_);
  back->setObjectName(QStringLiteral("pickCompareBack"));
  back->setFixedSize(44, 44);
  back->setCursor(Qt::PointingHandCursor);
  back->setFocusPolicy(Qt::NoFocus);
  back->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#222222;border:none;font-size:26px;}"
                                     "QPushButton:hover{background:rgba(255,255,255,0.2);}"));
  // Leaving compare mode this way keeps index_, so the single view returns to the photo that was
  // current before.
  connect(back, &QPushButton::clicked, this, [this] {
    compare_.clear();
    rebuild();
  });
  compareRow->addWidget(back);
  compare_title_ = pickViewerText(QStringLiteral("color:white;font-size:14px;"), compare_header_);
  compare_title_->setObjectName(QStringLiteral("pickCompareTitle"));
  compareRow->addWidget(compare_title_);
  compareRow->addStretch();
  titleLayout->addWidget(compare_header_, 1);
  auto* close = new WindowButtons(true, false, [this] { closeViewer(); }, title_row_);
  titleLayout->addWidget(close);
  // The drag area is not in the row's layout: placeChevrons() stretches it over the full title
  // row. It has to lie lowest, or it would cover the header controls and the close button and take
  // their clicks.
  drag_->lower();
  column->addWidget(title_row_);

  // Main area.
  main_ = new QStackedWidget(this);
  photo_page_ = new QWidget;
  // The photo page has no layout of its own, so its resize events are watched to place the photo
  // view and the chevrons.
  photo_page_->installEventFilter(this);
  photo_view_ = new PickViewerPhotoView(true, kind_ == PickViewerKind::pickedPhotos, photo_page_);
  connect(photo_view_, &PickViewerPhotoView::scaleChanged, this, [this] { refreshZoomButtons(); });
  prev_ = pickChevron(QStringLiteral("‹"), photo_page_);
  prev_->setObjectName(QStringLiteral("pickViewerPrev"));
  next_ = pickChevron(QStringLiteral("›"), photo_page_);
  next_->setObjectName(QStringLiteral("pickViewerNext"));
  connect(prev_, &QPushButton::clicked, this, [this] { toPrev(); });
  connect(next_, &QPushButton::clicked, this, [this] { toNext(); });
  main_->addWidget(photo_page_);
  // The grid's controls end in the same methods as the title bar's, but pass the photo of their
  // cell instead of currentPhoto().
  PickCompareActions actions;
  actions.remark = [this](LocalPhotoPtr p) { openRemarkDialog(std::move(p)); };
  actions.pick = [this](LocalPhotoPtr p) { pickControl(std::move(p)); };
  actions.stars = [this](LocalPhotoPtr p, int n) { starsFor(std::move(p), n); };
  actions.flag = [this](LocalPhotoPtr p, int f) { flagFor(std::move(p), f); };
  actions.compareBox = [this](LocalPhotoPtr p) { checkToCompare(std::move(p)); };
  compare_grid_ = new PickCompareGrid(std::move(actions));
  main_->addWidget(compare_grid_);
  empty_ring_ = new QWidget;
  auto* ringColumn = new QVBoxLayout(empty_ring_);
  auto* ring = pickViewerText(QStringLiteral("color:rgba(255,255,255,0.5);font-size:28px;"), empty_ring_);
  ring->setText(QStringLiteral("◌"));
  ringColumn->addWidget(ring, 0, Qt::AlignCenter);
  main_->addWidget(empty_ring_);
  column->addWidget(main_, 1);

  // Strip and bottom bar.
  const int thumbWidth = kind_ == PickViewerKind::allPhotos ? 300 : 200;
  strip_ = new PickViewerStrip(
      thumbWidth, [this](int i) { selectThumb(i); },
      [this](int i) {
        const QList<LocalPhotoPtr> list = photos();
        if (i < list.size()) checkToCompare(list[i]);
      },
      this);
  column->addSpacing(20);
  column->addWidget(strip_);
  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(40);
  auto* bottomRow = rowLayout(bottom, {10, 0, 10, 0}, 10);
  thumbs_button_ = new QPushButton(bottom);
  thumbs_button_->setObjectName(QStringLiteral("pickViewerThumbsButton"));
  thumbs_button_->setCursor(Qt::PointingHandCursor);
  thumbs_button_->setFocusPolicy(Qt::NoFocus);
  thumbs_button_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:12px;}"));
  connect(thumbs_button_, &QPushButton::clicked, this, [this] { toggleThumbs(); });
  bottomRow->addWidget(thumbs_button_);
  bottomRow->addStretch();
  zoom_out_ = new PickViewerIconButton(IconNames::sousuobianxiao, 18, bottom);
  zoom_out_->setObjectName(QStringLiteral("pickViewerZoomOut"));
  zoom_in_ = new PickViewerIconButton(IconNames::sousuofangda, 18, bottom);
  zoom_in_->setObjectName(QStringLiteral("pickViewerZoomIn"));
  connect(zoom_out_, &QAbstractButton::clicked, this, [this] { zoom(false); });
  connect(zoom_in_, &QAbstractButton::clicked, this, [this] { zoom(true); });
  bottomRow->addWidget(zoom_out_);
  bottomRow->addWidget(zoom_in_);
  column->addWidget(bottom);

  connect(controller_, &PickPhotoController::changed, this, [this] { rebuild(); });
  // This must come after all widgets exist, since rebuild() touches nearly every one of them.
  rebuild();
  if (kind_ == PickViewerKind::allPhotos) {
    // The page has not been laid out yet, so width() is not final here. The zero timer waits for
    // the event loop, and the jump is made without animation.
    QTimer::singleShot(0, this, [this] { strip_->scrollToIndex(index_, width(), false); });
  }
}

// Covers a page destroyed without closeViewer(), which would otherwise leave the input method off
// for the rest of the program. After a regular close it has been turned on already.
PickGalleryPage::~PickGalleryPage() {
  if (!closed_) ImeUtil::enable();
}

bool PickGalleryPage::starMode() const { return controller_ && controller_->pickMode() == 1; }

QList<LocalPhotoPtr> PickGalleryPage::photos() const {
  if (!controller_) return {};
  // Picked photos come live from the controller, so an unpicked one leaves the list; the frozen
  // list, if there is one, applies to the all-photos viewer.
  if (kind_ == PickViewerKind::pickedPhotos) return controller_->selectedPhotoList();
  if (snapshot_) return *snapshot_;
  return controller_->photoList();
}

LocalPhotoPtr PickGalleryPage::currentPhoto() const {
  const QList<LocalPhotoPtr> list = photos();
  if (list.isEmpty()) return {};
  // The clamp needs a non-empty list, hence the test above. With 5 photos and index_ 7 this gives
  // the last one, at 4; an empty list gives a null photo, which callers have to check.
  return list[std::clamp(index_, 0, int(list.size()) - 1)];
}

double PickGalleryPage::scale() const { return photo_view_->scale(); }

// Brings every part in line with the current state, and may be called at any time and repeatedly.
// The single view and the compare grid exclude each other: an active compare set decides which one
// is filled and shown.
void PickGalleryPage::rebuild() {
  if (!controller_ || closed_) return;
  const QList<LocalPhotoPtr> list = photos();
  const int m = int(list.size());
  const bool comparing = compare_.active();
  const bool empty = m == 0;
  normal_header_->setVisible(!comparing && !empty);
  compare_header_->setVisible(comparing);
  strip_->setVisible(thumbs_shown_ && !empty);
  thumbs_button_->setText(thumbs_shown_ ? QStringLiteral("⌄ 隐藏缩略图") : QStringLiteral("⌃ 显示缩略图"));
  // From here on the code reads fields of the current photo, which is null for an empty list, so
  // this return has to stay ahead of it.
  if (empty) {
    main_->setCurrentWidget(empty_ring_);
    return;
  }
  const LocalPhotoPtr photo = currentPhoto();
  counter_->setText(QStringLiteral("%1<span style=\"color:rgba(255,255,255,0.5)\"> / %2</span>")
                        .arg(std::clamp(index_, 0, m - 1) + 1)
                        .arg(m));
  name_->setText(photo->name);
  refreshZoomButtons();
  zoom_out_->setVisible(!comparing);
  zoom_in_->setVisible(!comparing);
  const bool pickMode = controller_->pickMode() == 0;
  check_->setVisible(pickMode);
  check_->setPicked(photo->status >= 1);
  star_bar_->setVisible(!pickMode);
  star_bar_->setMarks(photo->stars, photo->flag);
  // The watermark belongs to the all-photos viewer; for picked photos the look stays empty and is
  // passed on like that.
  std::optional<PpWatermarkVisualConfig> look;
  if (kind_ == PickViewerKind::allPhotos && controller_->settings()) {
    look = PpWatermarkVisualConfig::fromProject(*controller_->settings());
  }
  if (comparing) {
    compare_title_->setText(QStringLiteral("正在对比%1张照片").arg(compare_.photos().size()));
    PickCompareLook cl;
    cl.allViewer = kind_ == PickViewerKind::allPhotos;
    cl.pickMode = controller_->pickMode();
    cl.passMode = controller_->isPassMode();
    cl.stripShown = thumbs_shown_;
    cl.watermark = look;
    cl.watermarkDir = controller_->watermarkDir();
    cl.watermarkEpoch = controller_->watermarkImageEpoch();
    compare_grid_->setPhotos(compare_.photos(), cl);
    main_->setCurrentWidget(compare_grid_);
  } else {
    // rebuild() also runs when just a mark or the strip has changed, so the photo is handed over
    // only if it is another one. The watermark is set on each pass, because its settings can
    // change while the photo stays.
    if (photo_view_->photo() != photo) photo_view_->setPhoto(photo, decodeWidth());
    photo_view_->setWatermark(look, controller_->watermarkDir(), controller_->watermarkImageEpoch());
    main_->setCurrentWidget(photo_page_);
    const int at = std::clamp(index_, 0, m - 1);
    // Each chevron hides at its end of the list: with 5 photos the left one is gone at 0 and the
    // right one at 4, and a single photo shows neither.
    prev_->setVisible(at >= 1);
    next_->setVisible(at < m - 1);
    // Neighbours ahead, so that a step shows its photo at once.
    QList<LocalPhotoPtr> around;
    if (at + 1 < m) around << list[at + 1];
    if (at >= 1) around << list[at - 1];
    pickViewerPrecache(around, decodeWidth());
  }
  PickStripState strip;
  strip.photos = list;
  strip.current = index_;
  strip.compareMode = comparing;
  strip.compareSet = compare_.photos();
  strip_->setState(strip);
  placeChevrons();
}

// Both pairs of buttons, in the title and in the bottom bar, follow the same limits. It is kept
// apart from rebuild() because the photo view's scaleChanged signal calls it, and a full rebuild
// for each step of a zoom would be wasteful.
void PickGalleryPage::refreshZoomButtons() {
  const double s = scale();
  for (PickViewerIconButton* out : {title_zoom_out_, zoom_out_}) {
    out->setEnabled(pickViewerCanZoomOut(s));
    out->setLit(pickViewerCanZoomOut(s));
  }
  for (PickViewerIconButton* in : {title_zoom_in_, zoom_in_}) {
    in->setEnabled(pickViewerCanZoomIn(s));
    in->setLit(pickViewerCanZoomIn(s));
  }
}

// Places what no layout handles: the drag area, the photo view and the chevrons. The chevrons are
// raised last so that the photo view, their sibling, does not cover them.
void PickGalleryPage::placeChevrons() {
  drag_->setGeometry(title_row_->rect());
  photo_view_->setGeometry(photo_page_->rect());
  const int y = (photo_page_->height() - prev_->height()) / 2;
  prev_->move(10, y);
  next_->move(photo_page_->width() - 10 - next_->width(), y);
  prev_->raise();
  next_->raise();
}

void PickGalleryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The child layouts may not have their new sizes yet inside this event, so the placing waits for
  // the next turn of the event loop.
  QTimer::singleShot(0, this, [this] { placeChevrons(); });
}

void PickGalleryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  placeChevrons();
}

bool PickGalleryPage::event(QEvent* event) {
  // Tab and the arrows are this page's keys, not focus moves.
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override claims the key for this page: Qt then sends it as an ordinary key
    // press instead of firing a shortcut of the window.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

bool PickGalleryPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == photo_page_ && event->type() == QEvent::Resize) placeChevrons();
  return QWidget::eventFilter(watched, event);
}

void PickGalleryPage::toNext() {
  // An empty list ends here too, as its last index counts as -1 and index_ is at least 0.
  if (index_ >= int(photos().size()) - 1) return;
  ++index_;
  // The zoom and offset of the photo being left are dropped before rebuild() brings in the next
  // one. The strip scrolls last, when it already knows the new current photo.
  photo_view_->setViewTransform({});
  rebuild();
  strip_->scrollToIndex(index_, width(), true);
}

void PickGalleryPage::toPrev() {
  if (index_ <= 0) return;
  --index_;
  photo_view_->setViewTransform({});
  rebuild();
  strip_->scrollToIndex(index_, width(), true);
}

// A click on a thumbnail has two meanings: in compare mode it adds the photo to the set or takes
// it out, and otherwise it makes it the current one.
void PickGalleryPage::selectThumb(int i) {
  if (compare_.active()) {
    const QList<LocalPhotoPtr> list = photos();
    if (i < list.size()) checkToCompare(list[i]);
    return;
  }
  strip_->scrollToIndex(i, width(), true);
  index_ = i;
  rebuild();
}

void PickGalleryPage::zoom(bool in) {
  // The target is worked out from the present scale and the view's size. The buttons are not
  // updated here; scaleChanged does that as the scale moves.
  photo_view_->animateTo(pickViewerZoomTarget(scale(), in, photo_view_->size()));
}

void PickGalleryPage::toggleThumbs() {
  thumbs_shown_ = !thumbs_shown_;
  rebuild();
  if (thumbs_shown_) {
    QPointer<PickGalleryPage> self(this);
    // The strip has just been made visible again, so the scroll to the current photo waits 150 ms
    // for it to take its place. Hiding needs no scroll.
    QTimer::singleShot(kPickStripReturnMs, this, [self] {
      if (self) self->strip_->scrollToIndex(self->index_, self->width(), true);
    });
  }
}

void PickGalleryPage::checkToCompare(LocalPhotoPtr photo) {
  // The current photo goes along with the toggled one, so the set knows both when it is changed
  // from the single view.
  const PickCompareSet::Toggle outcome = compare_.toggle(photo, currentPhoto());
  if (outcome == PickCompareSet::Toggle::full) {
    ViewUtil::showInfoBar({.content = std::nullopt,
                           .title = QStringLiteral("最多只能对比4张照片"),
                           .severity = InfoBarSeverity::information,
                           .context = QPointer<QWidget>(this)});
  } else if (outcome == PickCompareSet::Toggle::ended) {
    // When the set ends, the single view goes on with the photo that was left in it. If that photo
    // is not in the list, indexOf gives -1 and the old index stays.
    const int at = int(photos().indexOf(compare_.lastLeft()));
    if (at >= 0) index_ = at;
    strip_->scrollToIndex(index_, width(), true);
  }
  rebuild();
}

// Unpicking in the picked viewer is asked about by this page. In the all-photos viewer the
// controller decides whether a question is needed and calls the function given here to put it; if
// the page is gone by then, the answer is no. That branch does not redraw by itself but relies on
// the changed signal.
void PickGalleryPage::pickControl(LocalPhotoPtr photo) {
  if (!photo || !controller_) return;
  if (kind_ == PickViewerKind::pickedPhotos) {
    unpickFlow(std::move(photo));
    return;
  }
  QPointer<PickGalleryPage> self(this);
  controller_->checkWithPickPhaseGuard(
      [self](QString title, QString text) -> QFuture<bool> {
        if (!self) return QtFuture::makeReadyFuture(false);
        return pickAskQuestion(self, title, text);
      },
      std::move(photo));
}

// Runs in two waits, first for the user's answer and then for the controller's check. The page may
// be closed or destroyed during either, so self is tested after each. A no, or a check that yields
// false, leaves the index and the compare set as they were.
void PickGalleryPage::unpickFlow(LocalPhotoPtr photo) {
  QPointer<PickGalleryPage> self(this);
  pickAskQuestion(this, QStringLiteral("确定不选这张照片了吗？"), QStringLiteral("确定后，该照片将从已选照片中移除"))
      .then(this, [self, photo](bool yes) {
        if (!yes || !self || !self->controller_) return;
        QFuture<bool> checked = self->controller_->check(photo);
        checked.then(self, [self, photo](bool found) {
          if (!self || self->closed_ || !found) return;
          // Index and compare set are adjusted before rebuild(), which reads both. If this was the
          // last picked photo, there is nothing left to show and the viewer closes.
          self->index_ = pickIndexAfterUnpick(self->index_);
          self->compare_.removeUnpicked(photo);
          if (self->photos().isEmpty()) {
            self->closeViewer();
            return;
          }
          self->rebuild();
        });
      });
}

void PickGalleryPage::starsFor(LocalPhotoPtr photo, int stars) {
  if (photo && controller_) controller_->updateStars(std::move(photo), stars);
}

void PickGalleryPage::flagFor(LocalPhotoPtr photo, int flag) {
  if (photo && controller_) controller_->updateFlag(std::move(photo), flag);
}

void PickGalleryPage::openRemarkDialog(LocalPhotoPtr photo) {
  if (!photo || !controller_) return;
  const bool star = starMode();
  // A remark is typed text and needs the input method that star mode has turned off.
  if (star) ImeUtil::enable();
  showPhotoRemarkDialog(this, controller_, std::move(photo));
  // The dialog call hands back no route, so the dialog is taken to be the topmost open route of
  // the window. If that is this page's own route, no dialog was opened and there is nothing to
  // wait for.
  const QList<DialogRoute*> routes = DialogRoute::openRoutes(window());
  if (routes.isEmpty() || routes.last() == route_) return;
  QPointer<PickGalleryPage> self(this);
  connect(routes.last(), &DialogRoute::popped, this, [self, star] {
    // A viewer closed in the meantime has turned the input method on for good, so it must not be
    // turned off again here. Otherwise the page returns to its star keys and takes the focus back.
    if (!self || self->closed_) return;
    if (star) ImeUtil::disable();
    self->setFocus(Qt::OtherFocusReason);
  });
}

void PickGalleryPage::closeViewer() {
  if (closed_) return;
  // Set before the pop, so that a second call, a late rebuild() or a pending answer finds the page
  // closed and stops.
  closed_ = true;
  ImeUtil::enable();
  if (route_) route_->pop();
}

void PickGalleryPage::keyPressEvent(QKeyEvent* event) {
  // Accepted before anything else, so that a key without a meaning here does not travel on to a
  // parent widget. While comparing, all keys are swallowed in this way, Escape included.
  event->accept();
  if (compare_.active() || !controller_) return;
  const LocalPhotoPtr photo = currentPhoto();
  switch (event->key()) {
    case Qt::Key_Escape:
      closeViewer();
      return;
    case Qt::Key_Left:
      if (index_ > 0) toPrev();
      return;
    case Qt::Key_Right:
      if (index_ < int(photos().size()) - 1) toNext();
      return;
    case Qt::Key_Space:
      // Holding Space down repeats the key, which would pick and unpick in turn, so only the first
      // press counts. The arrows above do accept repeats and run through the photos.
      if (event->isAutoRepeat() || !photo) return;
      // In the all-photos viewer Space does nothing outside pick mode 0, where stars and flags
      // take the place of the check.
      if (kind_ == PickViewerKind::pickedPhotos || controller_->pickMode() == 0) pickControl(photo);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) openRemarkDialog(photo);
      return;
    default:
      break;
  }
  if (!starMode() || !photo || event->isAutoRepeat()) return;
  // The scan code and the text are passed besides the key, so a mark need not be recognised by the
  // key code alone.
  const std::optional<PickKeyMark> mark = pickKeyMark(event->key(), event->nativeScanCode(), event->text());
  if (!mark) return;
  // A mark is either a star count or a flag, and a count of 0 means the flag. The new value
  // depends on the one the photo has now: for 3 stars, pickToggledValue gets the photo's stars and
  // 3.
  if (mark->stars > 0) {
    starsFor(photo, pickToggledValue(photo->stars, mark->stars));
  } else {
    flagFor(photo, pickToggledValue(photo->flag, mark->flag));
  }
}

void PickGalleryPage::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void openPickGallery(QWidget* context, PickPhotoController* controller, PickViewerKind kind, int startIndex) {
  if (!controller) return;
  DialogOptions options;
  options.barrierColor = QColor(0x18, 0x18, 0x1A);
  // Escape is left to the page's own keyPressEvent(), so that closing goes through closeViewer()
  // and the key stays without effect while comparing.
  options.dismissWithEsc = false;
  // The builder below is a stored callback, so it holds a guarded pointer, which turns null if the
  // controller is destroyed.
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(
      context,
      [guarded, kind, startIndex](DialogRoute* route) -> QWidget* {
        return new PickGalleryPage(kind, guarded, startIndex, route);
      },
      options);
}

}  // namespace zv

#include "moc_pick_gallery_page.cpp"
