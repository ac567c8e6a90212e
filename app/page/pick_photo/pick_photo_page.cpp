/*
 * Puts together the screen for picking photos: a title bar, a retouch strip, a star filter, a
 * stack that shows loading, a message or the grid, and a dock floating above them. The state lives
 * in PickPhotoController; each changed signal makes refresh() read it again and set the widgets
 * from it. Actions travel the other way, from the grid's callbacks through the page to the
 * controller, with questions asked first where a check would undo something. The remark dialog
 * edits one photo on its own copies and stores them through the same controller.
 */
#include "page/pick_photo/pick_photo_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "data/pick_photo/pp_watermark_visual_config.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/pick_photo/dock/pick_floating_dock.h"
#include "page/pick_photo/pick_ask.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/pick_star_filter_bar.h"
#include "page/pick_photo/viewer/pick_gallery_page.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "utils/drop_import_paths.h"

namespace zv {

namespace {

// Time in milliseconds between marking a photo as being removed and actually unchecking it.
constexpr int kPickRemoveMs = 200;

InfoBarSeverity pickNoticeSeverity(PickNotice::Severity s) {
  // There is no default case, so a compiler can warn when a severity is added without a line here.
  // Info leaves the switch and gets the plain information bar.
  switch (s) {
    case PickNotice::Severity::Success: return InfoBarSeverity::success;
    case PickNotice::Severity::Warning: return InfoBarSeverity::warning;
    case PickNotice::Severity::Error: return InfoBarSeverity::error;
    case PickNotice::Severity::Info: break;
  }
  return InfoBarSeverity::information;
}

// Pick mode 1 goes by the star filter whatever the condition is; otherwise condition 1 shows the
// selected photos and anything else shows them all. refresh() displays this list and openViewer()
// looks up the clicked photo in it, so both must use this function.
QList<LocalPhotoPtr> pickPhotosOnScreen(const PickPhotoController& c) {
  if (c.pickMode() == 1) return c.filteredByStarList();
  if (c.condition() == 1) return c.selectedPhotoList();
  return c.photoList();
}

// Lets the user mark one photo with tags and a remark. Edits stay in selected_ and remark_ until
// save(), so cancelling leaves the photo untouched.
class PhotoRemarkBody : public QWidget {
 public:
  PhotoRemarkBody(DialogRoute* route, PickPhotoController* controller, LocalPhotoPtr photo)
      : route_(route), controller_(controller), photo_(std::move(photo)) {
    setObjectName(QStringLiteral("photoRemarkDialog"));
    // Tags are stored as one text joined by commas. An empty text is skipped because splitting it
    // would give a list with one empty tag.
    if (photo_->tags && !photo_->tags->isEmpty()) selected_ = photo_->tags->split(QLatin1Char(','));
    remark_ = photo_->remark.value_or(QString());
    auto* column = columnLayout(this, {20, 10, 20, 20}, 12);
    FadeInImageConfig image;
    // Shows the retouched picture when there is one, else the original.
    image.file = photo_->retouchedPath.value_or(photo_->path);
    image.cacheWidth = 500;
    auto* picture = new FadeInImageWidget(image, this);
    picture->setFixedHeight(120);
    column->addWidget(picture);
    auto* name = new QLabel(photo_->name, this);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color:white;"));
    column->addWidget(name);
    const std::optional<PpProjectSettings>& s = controller_->settings();
    // Chips appear only when the project has tags switched on and names some. A tag that the photo
    // carries but the project no longer offers gets no chip; it stays in selected_ and is saved
    // again.
    if (s && s->statusTags > 0 && s->tags && !s->tags->isEmpty()) {
      auto* title = new QLabel(QStringLiteral("可标记："), this);
      title->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
      column->addWidget(title);
      auto* chips = new QHBoxLayout;
      chips->setSpacing(6);
      for (const QString& tag : s->tags->split(QLatin1Char(','))) {
        auto* chip = new QPushButton(tag, this);
        chip->setObjectName(QStringLiteral("photoRemarkTag"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, tag] { checkTag(tag); });
        chips_ << chip;
        chips->addWidget(chip);
      }
      chips->addStretch();
      column->addLayout(chips);
    }
    // Without the box, remark_ keeps the photo's present remark and save() writes it back
    // unchanged.
    if (s && s->statusRemark > 0) {
      auto* title = new QLabel(QStringLiteral("可备注："), this);
      title->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
      column->addWidget(title);
      auto* box = new QLineEdit(remark_, this);
      box->setObjectName(QStringLiteral("photoRemarkText"));
      box->setFixedHeight(36);
      box->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,13);border:1px solid "
                                        "rgba(255,255,255,46);border-radius:6px;padding:0 8px;}"));
      connect(box, &QLineEdit::textEdited, this, [this](const QString& text) { remark_ = text; });
      column->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = makeStandardButton(QStringLiteral("取消"), this);
    QPushButton* done = makeFilledButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("photoRemarkDone"));
    cancel->setFixedHeight(34);
    done->setFixedHeight(34);
    connect(cancel, &QPushButton::clicked, this, [this] { route_->pop(); });
    connect(done, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    column->addLayout(buttons);
    restyle();
  }

 private:
  // Switches a tag on or off. A tag switched on goes to the end: from "A,B", clicking A twice
  // gives "B" and then "B,A".
  void checkTag(const QString& tag) {
    if (selected_.contains(tag)) {
      selected_.removeAll(tag);
    } else {
      selected_ << tag;
    }
    restyle();
  }
  // Sets each chip from selected_, looked up by the chip's text, so that text must stay exactly
  // the tag. It also overrules the checked state that a click has already flipped by itself.
  void restyle() {
    for (QPushButton* chip : chips_) {
      const bool on = selected_.contains(chip->text());
      chip->setChecked(on);
      chip->setStyleSheet(on ? QStringLiteral("QPushButton{color:#00E64B;border:1px solid #00E64B;border-radius:12px;"
                                              "padding:3px 10px;background:transparent;}")
                             : QStringLiteral("QPushButton{color:rgba(255,255,255,0.5);border:1px solid transparent;"
                                              "border-radius:12px;padding:3px 10px;background:rgba(255,255,255,0.06);}"));
    }
  }
  // Writes the edits into the shared photo and has the controller store it; the dialog closes only
  // after that. No tags and an empty remark are stored as absent, not as empty texts.
  void save() {
    photo_->tags = selected_.isEmpty() ? std::nullopt : std::optional<QString>(selected_.join(QLatin1Char(',')));
    photo_->remark = remark_.isEmpty() ? std::nullopt : std::optional<QString>(remark_);
    QPointer<PhotoRemarkBody> self(this);
    QPointer<DialogRoute> route(route_);
    QFuture<void> stored = controller_->updateTagsAndRemark(photo_);
    stored.then(this, [self, route] {
      // The dialog may have been closed while the photo was being stored.
      if (!self || !route) return;
      // Read before the pop: the message belongs to the window that stays behind, not to the
      // closing dialog.
      QWidget* window = route->parentWidget();
      route->pop(true);
      ViewUtil::showInfoBar({.content = std::nullopt,
                             .title = QStringLiteral("已保存"),
                             .severity = InfoBarSeverity::success,
                             .context = QPointer<QWidget>(window)});
    });
  }

  DialogRoute* route_;
  PickPhotoController* controller_;
  LocalPhotoPtr photo_;
  QStringList selected_;
  QString remark_;
  QList<QPushButton*> chips_;
};

}  // namespace

void showPhotoRemarkDialog(QWidget* context, PickPhotoController* controller, LocalPhotoPtr photo) {
  // The project's settings decide which chips and boxes the dialog offers, so nothing opens before
  // they are there.
  if (!controller || !controller->settings()) return;
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(context, [guarded, photo](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 400;
    config.maxHeight = 800;
    config.title = QString();
    config.showCloseButton = true;
    return new CommonDialog(config, new PhotoRemarkBody(route, guarded, photo));
  });
}

// The controller comes first because the bars, the grid and the dock are built on it. The signals
// are connected last, and the closing refresh() shows whatever state the controller has reached by
// then.
PickPhotoPage::PickPhotoPage(PpProject project, std::optional<QSet<QString>> pickOnly, DialogRoute* route,
                             PickPhotoServices services, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), route_(route) {
  setObjectName(QStringLiteral("pickPhotoPage"));
  // A full page: the route gives it the whole window.
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickPhotoPage{background:#101012;}"));
  // Takes project_, not the project parameter, which was moved from in the initializer list.
  controller_ = new PickPhotoController(std::move(pickOnly), project_, std::move(services));
  pickPhotoControllers().put(controller_);

  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  QPointer<DialogRoute> closeRoute(route_);
  title_bar_ = new PickPhotoTitleBar(project_, controller_, [closeRoute] {
    if (closeRoute) closeRoute->pop();
  }, this);
  column->addWidget(title_bar_);
  retouch_strip_ = new QProgressBar(this);
  retouch_strip_->setObjectName(QStringLiteral("pickRetouchStrip"));
  retouch_strip_->setFixedHeight(3);
  retouch_strip_->setTextVisible(false);
  retouch_strip_->setStyleSheet(QStringLiteral("QProgressBar{background:#1A1A1C;border:none;}"
                                               "QProgressBar::chunk{background:#FFAA00;}"));
  column->addWidget(retouch_strip_);
  star_bar_ = new PickStarFilterBar(controller_, this);
  column->addWidget(star_bar_);

  // Holds the loading page, the message and the grid; refresh() decides which of them shows.
  body_ = new QStackedWidget;
  loading_page_ = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading_page_);
  loadingColumn->addStretch();
  loading_bar_ = new QProgressBar(loading_page_);
  loading_bar_->setObjectName(QStringLiteral("pickLoadingBar"));
  loading_bar_->setFixedWidth(300);
  loading_bar_->setTextVisible(false);
  loading_bar_->setFixedHeight(4);
  loading_bar_->setStyleSheet(QStringLiteral("QProgressBar{background:#2A2A2C;border:none;border-radius:2px;}"
                                             "QProgressBar::chunk{background:#00E64B;border-radius:2px;}"));
  loadingColumn->addWidget(loading_bar_, 0, Qt::AlignHCenter);
  auto* loadingText = new QLabel(QStringLiteral("正在加载照片..."), loading_page_);
  loadingText->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
  loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  body_->addWidget(loading_page_);
  empty_label_ = new QLabel;
  empty_label_->setObjectName(QStringLiteral("pickEmptyText"));
  empty_label_->setAlignment(Qt::AlignCenter);
  empty_label_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);font-size:14px;"));
  body_->addWidget(empty_label_);
  // The callbacks below outlive this constructor and are kept by other objects, so each checks
  // that the page still exists.
  QPointer<PickPhotoPage> self(this);
  PickGridActions actions;
  // A check goes through the page, which may have to ask first; stars and flags go straight to the
  // controller.
  actions.check = [self](LocalPhotoPtr photo) {
    if (self) self->checkFromGrid(std::move(photo));
  };
  actions.stars = [self](LocalPhotoPtr photo, int stars) {
    if (self) self->controller_->updateStars(std::move(photo), stars);
  };
  actions.flag = [self](LocalPhotoPtr photo, int flag) {
    if (self) self->controller_->updateFlag(std::move(photo), flag);
  };
  actions.remark = [self](LocalPhotoPtr photo) {
    if (self) showPhotoRemarkDialog(self, self->controller_, std::move(photo));
  };
  actions.menu = [self](LocalPhotoPtr photo, QPoint at) {
    if (self) self->openCellMenu(std::move(photo), at);
  };
  actions.open = [self](LocalPhotoPtr photo) {
    if (self) self->openViewer(photo);
  };
  grid_ = new PickPhotoGrid(controller_, std::move(actions));
  body_->addWidget(grid_);
  // Wraps the whole stack, so photos can be dropped on the loading and message pages as well as on
  // the grid. The handler must return a future, hence a finished one when the page is gone.
  drop_target_ = new DesktopImageDropTarget(body_, [self](const QStringList& paths) {
    return self ? self->onDrop(paths) : QtFuture::makeReadyFuture();
  });
  column->addWidget(drop_target_, 1);
  // A child of the page but in no layout, so that it floats over the grid; resizeEvent() has to
  // place it.
  dock_ = new PickFloatingDock(controller_, this);
  cell_flyout_ = new AppFlyoutController(this);
  connect(controller_, &PickPhotoController::changed, this, &PickPhotoPage::refresh);
  connect(controller_, &PickPhotoController::notice, this, &PickPhotoPage::showNotice);
  refresh();
}

PickPhotoPage::~PickPhotoPage() {
  // Another page may have registered its own controller since. The entry is removed only while it
  // is still this page's.
  if (pickPhotoControllers().find() == controller_) pickPhotoControllers().remove();
}

// The message in view, or an empty text while the grid shows. The loading text is written twice,
// here and on the label in the constructor, and the two must stay alike.
QString PickPhotoPage::stateText() const {
  if (body_->currentWidget() == loading_page_) return QStringLiteral("正在加载照片...");
  if (body_->currentWidget() == empty_label_) return empty_label_->text();
  return {};
}

// Sets the whole page from the controller's present state. It runs on every changed signal, so it
// must stay repeatable and must not itself cause a change.
void PickPhotoPage::refresh() {
  const PickPhotoController& c = *controller_;
  const bool retouching = c.isRetouching() && c.project().presetId;
  retouch_strip_->setVisible(retouching);
  if (retouching) {
    // A range from 0 to 0 makes the bar show that it is busy while the total is unknown. The check
    // on the next line also avoids a division by zero; 3 of 8 retouched photos give 37.
    retouch_strip_->setRange(0, c.retouchTotal() < 1 ? 0 : 100);
    if (c.retouchTotal() >= 1) retouch_strip_->setValue(c.retouchedCount() * 100 / c.retouchTotal());
  }
  star_bar_->setVisible(c.pickMode() == 1 && c.showStarFilter());
  std::optional<PpWatermarkVisualConfig> look;
  if (c.settings()) look = PpWatermarkVisualConfig::fromProject(*c.settings());
  grid_->canvas()->watermark()->setInputs(look, c.watermarkDir(), c.watermarkImageEpoch());
  if (c.isLoading()) {
    // While the photo list is still empty, the scan's own count stands for the progress.
    const int done = c.photoList().isEmpty() ? c.scanLoadedCount() : int(c.photoList().size());
    loading_bar_->setRange(0, c.totalCount() < 1 ? 0 : 100);
    // QProgressBar ignores a value outside its range, so the result is clamped: 30 of 120 gives
    // 25, and a count above the total still shows 100.
    if (c.totalCount() >= 1) loading_bar_->setValue(std::clamp(done * 100 / c.totalCount(), 0, 100));
    body_->setCurrentWidget(loading_page_);
  } else if (c.photoList().isEmpty()) {
    empty_label_->setText(QStringLiteral("该路径下还没有任何照片"));
    body_->setCurrentWidget(empty_label_);
  } else {
    const QList<LocalPhotoPtr> shown = pickPhotosOnScreen(c);
    // There are photos, but the filter or the selection leaves none, which calls for another
    // message than an empty folder.
    if (shown.isEmpty()) {
      empty_label_->setText(c.pickMode() == 1 ? QStringLiteral("没有符合筛选条件的照片")
                                              : QStringLiteral("您还未选择任何照片~"));
      body_->setCurrentWidget(empty_label_);
    } else {
      grid_->setPhotos(shown, pickFloatingDockVisible(c));
      body_->setCurrentWidget(grid_);
    }
  }
  // Comes after the stack was set, and on every path through refresh().
  dock_->refresh();
}

void PickPhotoPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dock_->place();
}

void PickPhotoPage::showNotice(const PickNotice& notice) {
  // An empty content is passed as none, so the bar shows just its title. A notice marked to stay
  // gets -1 seconds; the others leave the time to the bar's default.
  ViewUtil::showInfoBar({.content = notice.content.isEmpty() ? std::nullopt : std::optional<QString>(notice.content),
                         .title = notice.title,
                         .severity = pickNoticeSeverity(notice.severity),
                         .seconds = notice.stays ? std::optional(-1) : std::nullopt,
                         .context = QPointer<QWidget>(this),
                         .details = notice.details});
}

// Can ask two questions in turn before the photo is checked: whether to go on when picking was
// already finished, then whether to drop a photo that is picked. A no to either ends it with
// nothing changed.
void PickPhotoPage::checkFromGrid(LocalPhotoPtr photo) {
  QPointer<PickPhotoPage> self(this);
  auto ask = [self](QString title, QString text) -> QFuture<bool> {
    if (!self) return QtFuture::makeReadyFuture(false);
    return pickAskQuestion(self, title, text);
  };
  // The mark and the repaint come first, and the check follows 200 ms later, so the cell can be
  // drawn as leaving while it is still in the list.
  auto removeThenCheck = [self, photo] {
    if (!self) return;
    photo->removing = true;
    self->grid_->canvas()->update();
    QTimer::singleShot(kPickRemoveMs, self, [self, photo] {
      if (self) self->controller_->check(photo);
    });
  };
  auto afterPhase = [self, photo, ask, removeThenCheck] {
    if (!self) return;
    // Read after the first answer, so it goes by the photo's status at that time. The question is
    // asked only in pass mode and for a picked photo; otherwise the check runs without delay.
    if (photo->status == 1 && self->controller_->isPassMode()) {
      ask(QStringLiteral("确定不选这张照片了吗？"), QStringLiteral("确定后，该照片将从已选照片中移除"))
          .then(self, [removeThenCheck](bool yes) {
            if (yes) removeThenCheck();
          });
      return;
    }
    self->controller_->check(photo);
  };
  const int phase = controller_->project().pickPhase;
  if (phase == kPpPhasePicked || phase == kPpPhaseDone) {
    // The answer arrives later through the future, so the function returns here and afterPhase
    // carries on after a yes.
    ask(QStringLiteral("继续选片"), QStringLiteral("该项目当前已完成选片，是否确定要继续选片？"))
        .then(this, [afterPhase](bool yes) {
          if (yes) afterPhase();
        });
    return;
  }
  afterPhase();
}

void PickPhotoPage::openCellMenu(LocalPhotoPtr photo, QPoint globalPos) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pickCellMenu"));
  styleMenuFlyout(menu);
  QPointer<PickPhotoController> c(controller_);
  // Queued, as every menu action that opens a window: the menu is still in its handler.
  menu->addAction(QStringLiteral("预览"), this, [this, photo] { openViewer(photo); }, Qt::QueuedConnection);
  // The label tells what the click will do, taken from the photo's state as the menu opens.
  menu->addAction(photo->recommended > 0 ? QStringLiteral("取消推荐") : QStringLiteral("推荐"), this, [c, photo] {
    if (c) c->toggleRecommended(photo);
  });
  showFlyoutAtWithBarrier(cell_flyout_, menu, this, globalPos, QStringLiteral("pickCellMenuBarrier"));
}

void PickPhotoPage::openViewer(const LocalPhotoPtr& photo) {
  // indexOf() gives -1 for a photo that has left the list meanwhile, and max() below then opens
  // the viewer at the first one.
  const int at = int(pickPhotosOnScreen(*controller_).indexOf(photo));
  openPickGallery(this, controller_, controller_->condition() != 0 ? PickViewerKind::pickedPhotos : PickViewerKind::allPhotos,
                  std::max(0, at));
}

// Turns the dropped items into image paths without blocking the window, keeping .jpg, .jpeg and
// .png. When none are found, or the page has closed meanwhile, nothing is imported.
QFuture<void> PickPhotoPage::onDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& p : paths) items << DroppedItem{p};
  QPointer<PickPhotoPage> self(this);
  return expandDropItemsToImagePathsAsync(items, {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")})
      .then(this, [self](const QStringList& found) {
        if (!self || found.isEmpty()) return;
        self->controller_->importDroppedPaths(found);
      });
}

// The project, the filter set and the services are captured by value, so the builder doesn't
// depend on the caller's references. The route is passed twice: as the route to close and as the
// page's parent.
QFuture<std::optional<QVariant>> openPickPhotoPage(QWidget* context, const PpProject& project,
                                                   const std::optional<QSet<QString>>& pickOnly,
                                                   PickPhotoServices services) {
  // Built inside its route, so that its styles and fonts are resolved once
  // rather than again when it moves there.
  return showProjectPageRoute(context, [project, pickOnly, services](DialogRoute* route) {
    return new PickPhotoPage(project, pickOnly, route, services, route);
  });
}

}  // namespace zv

#include "moc_pick_photo_page.cpp"
