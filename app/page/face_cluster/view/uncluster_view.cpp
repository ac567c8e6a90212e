/*
 * Shows a project's photos as a grid of tiles, or a lone import tile when there are none. The
 * images come from the project controller and the selection from the uncluster controller; a
 * change in either calls refresh, which rebuilds the grid when the ids or the column count differ
 * and otherwise updates the selection marks. Imports and removals run as futures that are kept in
 * a list, and the destructor consults that list before letting the uncluster controller go. Tile
 * clicks and menu choices are queued, because acting on them can open dialogs or destroy the tile
 * that raised them.
 */
#include "page/face_cluster/view/uncluster_view.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/face_cluster/photo_hover_preview.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/face_cluster/fc_screen_services.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/drop_import_paths.h"
#include "page/face_cluster/view/fc_view_helpers.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/face_cluster/unreadable_photo_label.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "page/component/controls/dashed_pick_tile.h"

namespace zv::fc {

namespace {

constexpr int kCell = 198;
constexpr int kTileGap = 10;

const QStringList kExtensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};

// One photo, cover-fitted, decoded on a worker and faded in; the
// deleted-photo placeholder when unreadable.
class UnclusterPhotoTile : public QWidget {
 public:
  UnclusterPhotoTile(const QString& path, bool selected, std::function<void(QMouseEvent*)> onRelease)
      : path_(path), selected_(selected), on_release_(std::move(onRelease)), photo_(new CachedPhotoSlot(this)) {
    setFixedSize(kCell, kCell);
    setAttribute(Qt::WA_Hover);
    // Decodes for physical pixels: at a device ratio of 1.5 the edge is 198 * 1.5 = 297, and a
    // ratio below 1 still gives 198. The edge is part of the key below, so another ratio makes
    // another key.
    const int edge = int(std::ceil(kCell * std::max(1.0, devicePixelRatioF())));
    photo_->setSource(QStringLiteral("cover|%1|%2").arg(path).arg(edge), [path, edge] {
      return decodeUprightFor(path, QSize(edge, edge), Qt::KeepAspectRatioByExpanding);
    });
  }
  bool selected() const { return selected_; }
  void setSelected(bool selected) {
    // Refresh calls this for all tiles after a selection change; the early return spares the
    // unchanged ones a repaint.
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }
  bool photoReady() const { return photo_->ready(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.fillPath(clip, theme::white(0.1));
    // Asked for before the state is read, so the first paint is what sets the decoding going.
    photo_->load();
    const QImage& image = photo_->image();
    if (photo_->failed()) {
      p.setPen(theme::kValueText);
      p.setFont(theme::font(36));
      p.drawText(box.adjusted(0, 0, 0, -30), Qt::AlignCenter, QStringLiteral("🖼"));
      p.setFont(theme::font(12));
      // Worked out at the first failed paint and kept, so that hover repaints do not look into the
      // file again.
      if (failure_label_.isEmpty()) failure_label_ = unreadablePhotoLabel(path_);
      p.drawText(box.adjusted(0, 60, 0, 0), Qt::AlignCenter, failure_label_);
    } else if (!image.isNull()) {
      // The saved state confines the clip and the fade to the photo; the selection fill and border
      // below are drawn at full strength.
      p.save();
      p.setClipPath(clip);
      p.setOpacity(photo_->opacity());
      // Fills the box and lets the longer side spill over. A 400 by 300 image in the 196 by 196
      // box becomes about 261 by 196, and the clip cuts off some 33 on the left and on the right.
      const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
      p.restore();
    }
    // Drawn after the photo, so that the green tint lies over it. An unselected tile gets a white
    // border under the mouse and a transparent one otherwise.
    if (selected_) {
      p.fillPath(clip, theme::withOpacity(theme::kAccentGreen, 0.2));
      p.setPen(QPen(theme::kAccentGreen, 2));
    } else {
      p.setPen(QPen(underMouse() ? QColor(Qt::white) : QColor(Qt::transparent), 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && on_release_) on_release_(e);
  }

 private:
  QString path_;
  QString failure_label_;
  bool selected_;
  std::function<void(QMouseEvent*)> on_release_;
  CachedPhotoSlot* photo_;
};

}  // namespace

// Integer division, held at 1 or more because refresh divides by the result: 1010 gives 1000 / 200
// = 5, and 150 would give 0 but returns 1.
int FcUnclusterView::columnsFor(int width) { return std::max(1, (width - 10) / 200); }

FcUnclusterView::FcUnclusterView(FcProjectDetailController* controller, FcUnclusterController* uncluster,
                                 FcUnclusterPickers pickers, QStringList initialImportPaths, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      uncluster_(uncluster),
      pickers_(std::move(pickers)),
      initial_paths_(std::move(initialImportPaths)) {
  // As a child, the controller is deleted together with the view, unless the destructor detaches
  // it first.
  uncluster_->setParent(this);
  setObjectName(QStringLiteral("fcUnclusterView"));
  // Without focus the view would get no key events, and Ctrl+A would do nothing.
  setFocusPolicy(Qt::StrongFocus);
  // The hooks are handed to the controller, which can outlive the view, so they hold a guarded
  // pointer and not `this`.
  QPointer<FcUnclusterView> self(this);
  FcUnclusterViewHooks hooks;
  hooks.pickImageFiles = [self]() {
    // The picker runs to its end here and its answer is wrapped in a finished future. A missing
    // picker or a view already gone gives an empty list, the same as a cancelled choice.
    return QtFuture::makeReadyFuture(self && self->pickers_.pickImageFiles ? self->pickers_.pickImageFiles(self)
                                                                           : QStringList());
  };
  hooks.pickFolder = [self]() {
    return QtFuture::makeReadyFuture(self && self->pickers_.pickFolder ? self->pickers_.pickFolder(self) : QString());
  };
  hooks.showLoading = [](const QString& message, std::function<void()> onCancel) {
    ViewUtilLoading::acquire(message, std::nullopt, std::move(onCancel));
  };
  hooks.setLoadingMessage = [](const QString& message) { ViewUtilLoading::setMessage(message); };
  hooks.releaseLoading = [] { ViewUtilLoading::release(); };
  uncluster_->setViewHooks(std::move(hooks));
  // Both controllers feed the same slot: this one for the selection, the project's for the image
  // list. Refresh compares with what is shown, so a signal that changed neither costs no rebuild.
  connect(uncluster_, &FcUnclusterController::changed, this, &FcUnclusterView::refresh);
  connect(uncluster_, &FcUnclusterController::notice, this, [this](const FcNotice& n) { showFcNotice(this, n); });
  connect(controller_, &FcProjectDetailController::changed, this, &FcUnclusterView::refresh);

  // The order of the pages matters: refresh picks index 0 for the empty page and index 1 for the
  // grid.
  stack_ = new QStackedWidget;
  auto* empty = new QWidget;
  auto* ev = new QVBoxLayout(empty);
  ev->addWidget(new DashedPickTile(QStringLiteral("fcPickImageTile"), QStringLiteral("点击导入照片（jpg,png）"), [this](QPoint at) { showPickMenu(at); }), 0, Qt::AlignCenter);
  stack_->addWidget(empty);
  auto* host = new QWidget;
  grid_ = new QGridLayout(host);
  grid_->setContentsMargins(kTileGap, kTileGap, kTileGap, kTileGap);
  grid_->setSpacing(kTileGap);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack_->addWidget(fcScrolled(host));
  auto* drop = new DesktopImageDropTarget(stack_, [self](const QStringList& paths) {
    return self ? self->importDropped(paths) : QtFuture::makeReadyFuture();
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(drop);
  // Fills the stack before the first show. The window may not have its final width yet;
  // resizeEvent lays the grid out again if the column count turns out different.
  refresh();
}

FcUnclusterView::~FcUnclusterView() {
  // An import or removal goes on touching its controller after each wait,
  // so the controller outlives the view until every run has ended.
  runs_ << uncluster_->dimensionFill();
  // With nothing pending the controller stays a child and goes with the view. Otherwise it must be
  // detached here, before the base destructor deletes the children.
  QList<QFuture<void>> pending;
  for (const QFuture<void>& run : std::as_const(runs_)) {
    if (!run.isFinished()) pending << run;
  }
  if (pending.isEmpty()) return;
  FcUnclusterController* c = uncluster_;
  c->setParent(nullptr);
  // The continuation has the controller as its context, so it runs in the controller's thread, and
  // deleteLater puts the deletion off until control is back in the event loop.
  QtFuture::whenAll(pending.begin(), pending.end()).then(c, [c](const QList<QFuture<void>>&) { c->deleteLater(); });
}

void FcUnclusterView::track(QFuture<void> run) {
  // Ended runs are dropped whenever a new one comes, which keeps the list from growing over a long
  // session.
  runs_.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
  runs_ << std::move(run);
}

QFuture<void> FcUnclusterView::importDropped(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& p : paths) items << DroppedItem{p, false};
  QPointer<FcUnclusterView> self(this);
  // The continuation itself returns a future, and unwrap flattens the two, so the caller's future
  // ends with the import and not already with the folder search.
  return expandDropItemsToImagePathsAsync(items, kExtensions)
      .then(this,
            [self](const QStringList& images) {
              // A drop without a matching file ends here with a finished future, and the
              // controller is not called.
              if (!self || images.isEmpty()) return QtFuture::makeReadyFuture();
              QFuture<void> run = self->uncluster_->importFromDroppedImagePaths(images);
              // Tracked from the moment the controller is at work. The search before it does not
              // use the controller and so needs no tracking.
              self->track(run);
              return run;
            })
      .unwrap();
}

void FcUnclusterView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus();
  if (initial_paths_.isEmpty()) return;
  // Emptied before the import is even scheduled, so hiding and showing the view again does not
  // import the same photos twice.
  const QStringList paths = std::exchange(initial_paths_, {});
  QPointer<FcUnclusterView> self(this);
  // After the first frame, if still shown.
  QTimer::singleShot(0, this, [self, paths] {
    if (self && self->isVisible()) self->track(self->uncluster_->importFromDroppedImagePaths(paths));
  });
}

void FcUnclusterView::showPickMenu(const QPoint& globalPos) {
  auto* menu = new QMenu(this);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcPickMenu"));
  // Popup returns at once, so the menu has to free itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<FcUnclusterView> self(this);
  // Queued: each opens a picker, whose nested loop must not run under the menu's handler.
  menu->addAction(QStringLiteral("选择文件夹"), this, [self] {
    if (self) self->track(self->uncluster_->selectFolder());
  }, Qt::QueuedConnection);
  menu->addAction(QStringLiteral("选择照片"), this, [self] {
    if (self) self->track(self->uncluster_->selectPhotos());
  }, Qt::QueuedConnection);
  menu->popup(globalPos);
}

void FcUnclusterView::showPhotoMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& globalPos) {
  // A right click on a photo already selected leaves the selection whole, so that deletion applies
  // to all of it. Any other photo goes through the same toggle as a left click, with the same
  // modifiers.
  if (!uncluster_->isSelected(imageId)) {
    uncluster_->toggleSelection(imageId, index, controller_->images(), ctrlOf(mods), mods & Qt::ShiftModifier);
  }
  auto* menu = new QMenu(this);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcPhotoMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Queued so that the confirmation dialog opens after the menu's own handler has returned.
  menu->addAction(QStringLiteral("删除"), this, &FcUnclusterView::askDeleteSelected, Qt::QueuedConnection);
  menu->popup(globalPos);
}

void FcUnclusterView::askDeleteSelected() {
  // The count serves the wording alone: 1 gives "该照片" and 3 gives "3 张照片". What gets deleted is
  // the selection at the time of confirming, read anew in the callback.
  const qsizetype n = uncluster_->selectedImageIds().size();
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定要删除 ") + (n <= 1 ? QStringLiteral("该照片") : QStringLiteral("%1 张照片").arg(n)) +
              QStringLiteral(" 吗？删除后无法撤销。");
  QPointer<FcUnclusterView> self(this);
  showConfirmDialog(
      this,
      [self] {
        if (self) self->track(self->uncluster_->deleteSelectedImages(self->controller_->images()));
      },
      QStringLiteral("确认删除"), o);
}

void FcUnclusterView::keyPressEvent(QKeyEvent* event) {
  // Ctrl (or Meta) and A select every photo.
  if (event->key() == Qt::Key_A && ctrlOf(event->modifiers())) {
    uncluster_->selectAllImages(controller_->images());
    return;
  }
  QWidget::keyPressEvent(event);
}

void FcUnclusterView::mousePressEvent(QMouseEvent* event) {
  // The count before the click, for the release to compare with.
  selected_at_press_ = int(uncluster_->selectedImageIds().size());
  QWidget::mousePressEvent(event);
}

// A click on empty space clears the selection, unless the click changed it.
void FcUnclusterView::mouseReleaseEvent(QMouseEvent* event) {
  setFocus();
  QPointer<FcUnclusterView> self(this);
  const int remembered = selected_at_press_;
  // Put off to the event loop so that changes made by the same click are counted. With 3 selected,
  // a click that changes nothing finds 3 again and clears them; one that adds a photo finds 4 and
  // leaves them.
  QTimer::singleShot(0, this, [self, remembered] {
    if (!self) return;
    const int now = int(self->uncluster_->selectedImageIds().size());
    if (now == remembered && now != 0) self->uncluster_->clearSelection();
  });
  QWidget::mouseReleaseEvent(event);
}

void FcUnclusterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Measured on the window, as in refresh, so the two agree. Widths from 1010 to 1209 all give 5
  // columns, and resizing within that range rebuilds nothing; 1210 gives 6.
  if (columnsFor(window()->width()) != laid_columns_) {
    shown_ids_.clear();
    refresh();
  }
}

void FcUnclusterView::refresh() {
  const QList<ImageModel>& images = controller_->images();
  stack_->setCurrentIndex(images.isEmpty() ? 0 : 1);
  QList<qint64> ids;
  QList<qint64> selection;
  for (const ImageModel& image : images) {
    ids << image.id;
    if (uncluster_->isSelected(image.id)) selection << image.id;
  }
  const int columns = columnsFor(window()->width());
  // The ids are compared in order, so a reordered list also rebuilds the grid.
  if (ids == shown_ids_ && columns == laid_columns_) {
    // Only the selection changed: the tiles stay, their marks follow.
    if (selection != shown_selection_) {
      shown_selection_ = selection;
      // The host also has the import tile among its children; the cast passes over whatever is not
      // a photo tile.
      for (QObject* child : grid_->parentWidget()->children()) {
        if (auto* tile = dynamic_cast<UnclusterPhotoTile*>(child)) {
          tile->setSelected(uncluster_->isSelected(tile->property("imageId").toLongLong()));
        }
      }
    }
    return;
  }
  // From here on the grid is rebuilt, and these three values record what it will show for the next
  // comparison.
  shown_ids_ = ids;
  shown_selection_ = selection;
  laid_columns_ = columns;
  // Taking an item out of the layout hands over the item but not its widget, so the two are
  // disposed of separately.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    // Hidden at once: the tile may be the one whose click is being handled.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QWidget* host = grid_->parentWidget();
  // This tile takes the first cell even when there are photos, so importing more stays at hand.
  auto* pick = new DashedPickTile(QStringLiteral("fcPickImageTile"), QString(), [this](QPoint at) { showPickMenu(at); });
  pick->setParent(host);
  grid_->addWidget(pick, 0, 0);
  for (int i = 0; i < images.size(); ++i) {
    const qint64 id = images[i].id;
    auto* tile = new UnclusterPhotoTile(images[i].path, uncluster_->isSelected(id), [this, id, i](QMouseEvent* e) {
      // Copied out now, because the event no longer exists when the queued call runs.
      const Qt::KeyboardModifiers mods = e->modifiers();
      const QPoint at = e->globalPosition().toPoint();
      const bool right = e->button() == Qt::RightButton;
      // The change it causes may rebuild the tile.
      QMetaObject::invokeMethod(
          this,
          [this, id, i, mods, at, right] {
            if (right) {
              showPhotoMenu(id, i, mods, at);
            } else {
              uncluster_->toggleSelection(id, i, controller_->images(), ctrlOf(mods), mods & Qt::ShiftModifier);
            }
          },
          Qt::QueuedConnection);
    });
    tile->setObjectName(QStringLiteral("fcUnclusterPhoto_%1").arg(id));
    // Read back by the selection-only path of refresh to find out which photo a tile stands for.
    tile->setProperty("imageId", id);
    tile->setParent(host);
    const QString path = images[i].path;
    new PhotoHoverPreview(tile, fcHoverPreviewSize(images[i].width, images[i].height),
                          [path](QSize size) { return fcPlainPhotoPreview(path, size); });
    // Shifted by one for the import tile: with 5 columns, photo 3 lands in row 0, column 4, and
    // photo 4 in row 1, column 0.
    grid_->addWidget(tile, (i + 1) / columns, (i + 1) % columns);
  }
}

}  // namespace zv::fc

#include "moc_uncluster_view.cpp"
