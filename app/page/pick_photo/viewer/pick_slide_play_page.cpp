/*
 * Plays the controller's photos over black in an endless loop, with close and play buttons that
 * appear once the show is used. Progress is a page number that keeps growing: tick() calls
 * advance(), which sets target_page_, move_ carries position_ there, and paintEvent() draws the
 * one or two pages position_ lies between. photoOfPage() wraps page numbers onto the list. Mouse
 * and Space change playing_, interacted_ and controls_shown_, and refreshControls() has to run
 * after such a change to bring the buttons and cursor in line.
 */
#include "page/pick_photo/viewer/pick_slide_play_page.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"
#include "page/component/screen_util/page_keys.h"

namespace zv {

PickSlidePlayPage::PickSlidePlayPage(PickPhotoController* controller, DialogRoute* route, QWidget* parent)
    : QWidget(parent), controller_(controller), route_(route) {
  setObjectName(QStringLiteral("pickSlidePlayPage"));
  setProperty("zvPlacesItself", true);
  setFocusPolicy(Qt::StrongFocus);
  // Space wherever the focus sits while the show is on top.
  new PageKeys(this, [this](QKeyEvent* event) {
    // Returning true claims the press, including keys the show has no use for, so none types into
    // a field underneath.
    if (event->type() != QEvent::KeyPress) return false;
    keyPressEvent(event);
    return true;
  });
  // Without tracking, Qt reports moves only while a button is held, and moving the pointer would
  // not bring up the controls.
  setMouseTracking(true);
  // Allowed because paintEvent() begins by filling the whole rectangle with black.
  setAttribute(Qt::WA_OpaquePaintEvent);

  empty_ = new QWidget(this);
  auto* emptyColumn = new QVBoxLayout(empty_);
  auto* icon = new QLabel(QStringLiteral("▶"), empty_);
  icon->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.3);font-size:64px;"));
  emptyColumn->addStretch();
  emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
  empty_text_ = new QLabel(QStringLiteral("没有任何照片可以播放"), empty_);
  empty_text_->setObjectName(QStringLiteral("pickSlideEmptyText"));
  empty_text_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.4);font-size:14px;"));
  emptyColumn->addWidget(empty_text_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  // The empty notice covers the whole page, so it must let the mouse through to the page's own
  // handlers.
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);

  close_ = new QPushButton(QStringLiteral("✕"), this);
  close_->setObjectName(QStringLiteral("pickSlideClose"));
  close_->setFixedSize(40, 40);
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setCursor(Qt::ArrowCursor);
  close_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:16px;}"
                                       "QPushButton:hover{background:rgba(255,255,255,0.12);border-radius:20px;}"));
  connect(close_, &QPushButton::clicked, this, [this] {
    if (route_) route_->pop();
  });
  play_ = new QPushButton(this);
  play_->setObjectName(QStringLiteral("pickSlidePlay"));
  play_->setFixedSize(64, 64);
  // A focused button would take Space as a click of its own.
  play_->setFocusPolicy(Qt::NoFocus);
  play_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(0,0,0,0.5);border:none;border-radius:32px;"
                                      "font-size:30px;}"));
  connect(play_, &QPushButton::clicked, this, [this] {
    togglePlayPause();
    if (playing_) showControlsWithTimer();
  });

  move_.setDuration(kPickSlideTransitionMs);
  move_.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toDouble();
    update();
  });
  auto_play_.setInterval(kPickSlideStepMs);
  connect(&auto_play_, &QTimer::timeout, this, &PickSlidePlayPage::tick);
  auto_play_.start();
  controls_timer_.setSingleShot(true);
  controls_timer_.setInterval(kPickSlideStepMs);
  connect(&controls_timer_, &QTimer::timeout, this, [this] {
    // While paused the controls stay up, so a late timeout must not hide them.
    if (!playing_) return;
    controls_shown_ = false;
    refreshControls();
  });
  // Picks can change the list during the show, and the empty notice and buttons depend on whether
  // it has photos.
  if (controller_) connect(controller_, &PickPhotoController::changed, this, [this] { refreshControls(); });
  refreshControls();
}

PickSlidePlayPage::~PickSlidePlayPage() {
  auto_play_.stop();
  controls_timer_.stop();
  move_.stop();
}

// Asked again on each use instead of being stored, so the list may change length between two
// calls. Without a controller it is empty.
QList<LocalPhotoPtr> PickSlidePlayPage::photos() const {
  if (!controller_) return {};
  return controller_->isPassMode() ? controller_->selectedPhotoList() : controller_->photoList();
}

LocalPhotoPtr PickSlidePlayPage::photoOfPage(int page) const {
  const QList<LocalPhotoPtr> list = photos();
  if (list.isEmpty()) return {};
  const int n = int(list.size());
  // The second modulo keeps negative pages in range: with three photos, page -1 gives -1 + 3 = 2,
  // the last photo.
  return list[((page % n) + n) % n];
}

bool PickSlidePlayPage::controlsVisible() const { return interacted_ && (controls_shown_ || !playing_); }

// The exact opposite of controlsVisible(), so the pointer and the controls appear and vanish
// together.
bool PickSlidePlayPage::pointerHidden() const { return !interacted_ || (!controls_shown_ && playing_); }

void PickSlidePlayPage::tick() {
  if (photos().isEmpty() || !playing_) return;
  advance();
}

void PickSlidePlayPage::advance() {
  effect_index_ = pickSlideNextEffect(effect_index_);
  // A move still running is finished first, so pages stay whole numbers.
  if (move_.state() == QAbstractAnimation::Running) {
    move_.stop();
    // Example: a call at position 1.4 on the way to 2 jumps to 2 and then aims for 3. Rounding 1.4
    // would have aimed for 2 again.
    position_ = target_page_;
  }
  target_page_ = int(std::lround(position_)) + 1;
  move_.setStartValue(position_);
  move_.setEndValue(double(target_page_));
  move_.start();
}

// Resuming steps at once and restarts the timer, so the following step comes a full interval
// later. Pausing stops the timers but lets a running transition reach its end.
void PickSlidePlayPage::togglePlayPause() {
  playing_ = !playing_;
  interacted_ = true;
  if (playing_) {
    if (!photos().isEmpty()) advance();
    auto_play_.start();
    showControlsWithTimer();
  } else {
    auto_play_.stop();
    controls_shown_ = true;
    controls_timer_.stop();
  }
  refreshControls();
}

void PickSlidePlayPage::showControlsWithTimer() {
  controls_shown_ = true;
  interacted_ = true;
  // Restarting the countdown on each use keeps the controls up until the pointer has rested for
  // the whole interval.
  controls_timer_.stop();
  if (playing_) controls_timer_.start();
  refreshControls();
}

void PickSlidePlayPage::refreshControls() {
  const bool empty = photos().isEmpty();
  empty_->setVisible(empty);
  close_->setVisible(empty || controlsVisible());
  play_->setVisible(!empty && controlsVisible());
  play_->setText(playing_ ? QStringLiteral("❚❚") : QStringLiteral("▶"));
  setCursor(!empty && pointerHidden() ? Qt::BlankCursor : Qt::ArrowCursor);
  update();
}

CachedPhotoSlot* PickSlidePlayPage::slotFor(const LocalPhotoPtr& photo) {
  // A reference into the map, so the slot created below is stored under the photo's path and
  // reused by later paints. The page owns it as parent.
  CachedPhotoSlot*& slot = slots_[photo->path];
  if (!slot) slot = new CachedPhotoSlot(this);
  // A retouched version is shown in place of the original. The request is made on each call, so a
  // newly set version is picked up by its different key.
  const QString file = photo->retouchedPath.value_or(photo->path);
  slot->request(pickViewerDecodeKey(file, kPickSlideDecodeWidth),
                [file] { return pickViewerDecode(file, kPickSlideDecodeWidth); });
  return slot;
}

void PickSlidePlayPage::paintPage(QPainter& p, int page) {
  const LocalPhotoPtr photo = photoOfPage(page);
  if (!photo) return;
  // Offset from the resting place in page widths: at position 1.25, page 1 has -0.25 and page 2
  // has 0.75.
  const double x = width() > 0 ? page - position_ : 0;
  const QString effect = pickSlideEffects()[effect_index_];
  const PickSlidePageLook look = pickSlidePageLook(effect, x, size());
  if (look.blank) return;
  p.save();
  // The page view's own movement, then the effect inside the page.
  p.setTransform(look.transform * QTransform::fromTranslate(x * width(), 0));
  p.setOpacity(look.opacity);
  p.fillRect(rect(), Qt::black);
  CachedPhotoSlot* slot = slotFor(photo);
  if (!look.blackPage && !slot->image().isNull()) {
    // Dividing by the pixel ratio maps one image pixel to one screen pixel. Larger photos are
    // shrunk to fit; smaller ones are not enlarged.
    const QSizeF natural = QSizeF(slot->image().size()) / devicePixelRatioF();
    QSizeF shown = natural;
    if (shown.width() > width() || shown.height() > height()) shown = natural.scaled(size(), Qt::KeepAspectRatio);
    const QRectF box(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, slot->image());
  }
  p.restore();
}

void PickSlidePlayPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QList<LocalPhotoPtr> list = photos();
  if (list.isEmpty()) return;
  const int first = int(std::floor(position_));
  paintPage(p, first);
  // At a whole position the next page lies fully outside, so it is drawn only during a transition,
  // over the first.
  if (position_ > first) paintPage(p, first + 1);
  // The next photo is decoded ahead of its transition.
  slotFor(photoOfPage(first + 1));
}

void PickSlidePlayPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(rect());
  close_->move(width() - 16 - close_->width(), 16);
  play_->move((width() - play_->width()) / 2, (height() - play_->height()) / 2);
  close_->raise();
  play_->raise();
}

void PickSlidePlayPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

void PickSlidePlayPage::mouseMoveEvent(QMouseEvent* event) {
  showControlsWithTimer();
  QWidget::mouseMoveEvent(event);
}

void PickSlidePlayPage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    togglePlayPause();
    showControlsWithTimer();
  }
  QWidget::mouseReleaseEvent(event);
}

void PickSlidePlayPage::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // Repeats from a held Space are dropped, or the show would flicker between playing and paused.
  if (event->key() != Qt::Key_Space || event->isAutoRepeat()) return;
  togglePlayPause();
  showControlsWithTimer();
}

void openPickSlidePlay(QWidget* context, PickPhotoController* controller) {
  if (!controller) return;
  DialogOptions options;
  options.barrierColor = Qt::black;
  // Esc does not close the show; its close button pops the route.
  options.dismissWithEsc = false;
  // If the controller is gone when the page is built, the page gets null and shows the empty
  // notice.
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(
      context, [guarded](DialogRoute* route) -> QWidget* { return new PickSlidePlayPage(guarded, route); }, options);
}

}  // namespace zv

#include "moc_pick_slide_play_page.cpp"
