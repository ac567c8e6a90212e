/*
 * Builds the retouch page around one PrProjectSession, which holds the photos, the current edit
 * state and the panel in use. Clicks and keys go either to the session or to optional hooks in
 * PrScreenServices, and a hook is tested before it is called. The session answers with its changed
 * signal, which runs refresh(); that one method copies the session's state into the widgets, so
 * handlers do not update them on their own. The photo area is built on the first refresh that
 * finds photos, so photo_area_, preview_ and photo_list_ are null until then, and preview_ stays
 * null without an engine. The page closes by popping its route, and its destructor closes the
 * session.
 */
#include "page/portrait_retouch/pr_project_detail_page.h"

#include "constants/theme.h"
#include "controller/portrait_retouch/pr_photo_order.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/controls/dashed_add_tile.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/screen_util/page_keys.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kTitleBarHeight = 42;
constexpr int kRightColumnWidth = 280;

QWidget* line(Qt::Orientation orientation, QWidget* parent) {
  auto* w = new QWidget(parent);
  if (orientation == Qt::Horizontal) {
    w->setFixedHeight(1);
  } else {
    w->setFixedWidth(1);
  }
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("background: black;"));
  return w;
}

QPushButton* panelButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFixedHeight(30);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,26);border:none;border-radius:4px;font-size:13px;}"
      "QPushButton:hover{background:rgba(255,255,255,40);}"
      "QPushButton:disabled{color:rgba(255,255,255,90);background:rgba(255,255,255,13);}"));
  return b;
}

// The upload menu of the empty page.
void showUploadMenu(QWidget* parent, const QPoint& globalPos) {
  // The entries do not know the page. They put a request on the application's bus with the kind,
  // "folder" or "file", as its payload.
  QList<MenuEntry> entries;
  entries << MenuEntry::item(QStringLiteral("选择文件夹"), [] {
    bus().emitEvent(QString::fromLatin1(events::kPrPhotosAppendRequest), QStringLiteral("folder"));
  });
  entries << MenuEntry::item(QStringLiteral("选择照片"), [] {
    bus().emitEvent(QString::fromLatin1(events::kPrPhotosAppendRequest), QStringLiteral("file"));
  });
  QMenu* menu = buildMenuFlyout(entries, parent);
  // popup() returns at once while the menu is still open, so the menu has to delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// The close cross of the title bar.
class PrCloseButton : public QPushButton {
 public:
  explicit PrCloseButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("prCloseButton"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse() test
    // in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), QColor(0xC4, 0x2B, 0x1C));
    p.setPen(QPen(Qt::white, 1.2));
    // Both strokes reach 5 pixels from the centre each way: on the 40 by 40 button the first runs
    // from (15, 15) to (25, 25).
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
  }
};

bool isBackslashKey(const QKeyEvent* event) {
  // The international key beside the left Shift also sends a backslash.
  return event->key() == Qt::Key_Backslash || event->text() == QStringLiteral("\\");
}

// Walks up from the focus widget, so a child inside an editor counts as the editor. With no focus
// widget the loop does not run and the answer is false.
bool focusInTextField() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return true;
  }
  return false;
}

}  // namespace

PrProjectDetailPage::PrProjectDetailPage(PrProject project, QStringList importPaths, PrScreenServices services,
                                         DialogRoute* route)
    : services_(std::move(services)), import_paths_(std::move(importPaths)), route_(route) {
  setObjectName(QStringLiteral("prProjectDetailPage"));
  setProperty("zvPlacesItself", true);
  // A QWidget subclass does not paint its style sheet background unless this is set.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#prProjectDetailPage{background:#18181A;}"));
  setFocusPolicy(Qt::StrongFocus);
  // Paired with the enable() in the destructor, so the input method is off only for the life of
  // the page.
  ImeUtil::disable();

  // The factory's services come first, then the page's database replaces theirs if there is one.
  // The error bar is filled in only where the factory left showError empty.
  PrSessionServices sessionServices = services_.sessionServices ? services_.sessionServices() : PrSessionServices{};
  if (services_.database) sessionServices.database = services_.database;
  if (!sessionServices.showError) {
    // The session's error callback may run late, so it holds the page weakly. If the page is gone,
    // the bar is shown without a context.
    QPointer<PrProjectDetailPage> self(this);
    sessionServices.showError = [self](const QString& title, const QString& content) {
      InfoBarOptions bar;
      bar.title = title;
      bar.content = content;
      bar.severity = InfoBarSeverity::error;
      if (self) bar.context = QPointer<QWidget>(self.data());
      ViewUtil::showInfoBar(bar);
    };
  }
  // Must exist before the build methods below: the title bar reads the project's name from it, and
  // the panel hook receives this page and may ask for session(). It is a child of the page, so Qt
  // deletes it.
  session_ = new PrProjectSession(std::move(project), std::move(sessionServices), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTitleBar());
  column->addWidget(line(Qt::Horizontal, this));
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildMainArea(), 1);
  body->addWidget(line(Qt::Vertical, this));
  body->addWidget(buildRightColumn());
  body->addWidget(line(Qt::Vertical, this));
  QPointer<PrProjectDetailPage> self(this);
  side_toolbar_ = new PrAdjustSideToolbar(
      [self](PrPanel panel) {
        if (self) self->session_->switchAdjustPanel(panel);
      },
      [self] {
        if (self) self->session_->enterCropMode();
      },
      this);
  body->addWidget(side_toolbar_);
  column->addLayout(body, 1);

  // Wherever the focus sits on the page, key repeats included; Ctrl or the
  // Windows key.
  new PageKeys(this, [this](QKeyEvent* event) {
    // The compare key goes to the page's own handlers even when a button has the focus. They
    // repeat the same check and skip auto-repeats, so both ways in behave alike.
    if (compareKeyApplies(event)) {
      event->type() == QEvent::KeyPress ? keyPressEvent(event) : keyReleaseEvent(event);
      return true;
    }
    // The keypad flag is dropped, and Shift is taken out of chord and judged by itself. What
    // remains must be exactly Ctrl or exactly the Windows key: Ctrl+Shift+Z gives chord Ctrl with
    // shift true and redoes, while Ctrl+Alt+Z fails the test and is left alone.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers chord = mods & ~Qt::ShiftModifier;
    if (event->type() != QEvent::KeyPress || (chord != Qt::ControlModifier && chord != Qt::MetaModifier)) return false;
    const bool shift = mods & Qt::ShiftModifier;
    switch (event->key()) {
      case Qt::Key_Z:
        shift ? session_->redo() : session_->undo();
        return true;
      case Qt::Key_Y:
        // Only Z has a meaning with Shift. Ctrl+Shift+Y and Ctrl+Shift+A are passed on unhandled.
        if (shift) return false;
        session_->redo();
        return true;
      case Qt::Key_A:
        if (shift) return false;
        // Without the hook the key still counts as handled and does nothing.
        if (services_.hooks.selectAll) services_.hooks.selectAll(*this);
        return true;
      default:
        return false;
    }
  });

  // Connected before open() is called, so no change signalled while the project loads is missed.
  connect(session_, &PrProjectSession::changed, this, &PrProjectDetailPage::refresh);
  connect(session_, &PrProjectSession::appendRequested, this, [this](const QString& kind) {
    if (services_.hooks.appendPhotos) services_.hooks.appendPhotos(*this, kind);
  });
  // By now the title bar, panels and toolbar exist and the session is connected, but the project
  // is not open yet and the photo area is built only once refresh() finds photos. A hook must not
  // expect a preview here.
  if (services_.hooks.attach) services_.hooks.attach(*this);
  // The constructor runs before the route has the page in hand, so the focus is taken on the next
  // turn of the event loop.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    ImeUtil::disable();
    self->setFocus();
  });
  // Paths given at opening are imported only after the project has been opened, so they add to its
  // loaded photos. The continuation runs on the page's thread, and the zero timer lets it return
  // before the import starts.
  session_->open().then(this, [self] {
    if (!self || self->import_paths_.isEmpty()) return;
    QTimer::singleShot(0, self, [self] {
      if (self && self->services_.hooks.importPaths) self->services_.hooks.importPaths(*self, self->import_paths_);
    });
  });
  // Shows the present state at once instead of waiting for the first change signal.
  refresh();
}

PrProjectDetailPage::~PrProjectDetailPage() {
  // The session is a child and is deleted only after this body, so the pointer is still valid
  // here.
  session_->close();
  ImeUtil::enable();
}

QWidget* PrProjectDetailPage::buildTitleBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("prTitleBar"));
  bar->setFixedHeight(kTitleBarHeight);
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("#prTitleBar{background:#232326;}"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 0, 0);
  row->setSpacing(12);
  auto* name = new QLabel(session_->project().name, bar);
  name->setObjectName(QStringLiteral("prPageTitle"));
  name->setFont(theme::font(14, 700));
  name->setStyleSheet(QStringLiteral("color: white;"));
  row->addWidget(name);
  // The drag area takes all the spare width, which pushes the counter and the buttons to the right
  // edge.
  row->addWidget(new MyMoveWindow(true, bar), 1);
  counter_ = new QLabel(bar);
  counter_->setObjectName(QStringLiteral("prEditedCounter"));
  counter_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,204); font-size: 12px;"));
  row->addWidget(counter_);
  export_button_ = new QPushButton(QStringLiteral("导出"), bar);
  export_button_->setObjectName(QStringLiteral("prExportButton"));
  export_button_->setFixedSize(80, 26);
  export_button_->setCursor(Qt::PointingHandCursor);
  export_button_->setStyleSheet(QStringLiteral(
      "QPushButton{color:black;background:#00E64B;border:none;border-radius:4px;font-size:13px;}"
      "QPushButton:hover{background:#33EB6F;}"
      "QPushButton:disabled{color:rgba(255,255,255,90);background:rgba(255,255,255,20);}"));
  connect(export_button_, &QPushButton::clicked, this, [this] {
    if (services_.hooks.showExportMenu) services_.hooks.showExportMenu(*this, export_button_);
  });
  row->addWidget(export_button_);
  auto* close = new PrCloseButton(bar);
  connect(close, &QPushButton::clicked, this, &PrProjectDetailPage::requestClose);
  row->addWidget(close);
  return bar;
}

QWidget* PrProjectDetailPage::buildMainArea() {
  main_stack_ = new QStackedWidget;
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("prEmptyPage"));
  auto* ev = new QVBoxLayout(empty);
  ev->addStretch();
  auto* upload = new DashedAddTile([empty](const QPoint& at) { showUploadMenu(empty, at); }, empty);
  upload->setObjectName(QStringLiteral("prUploadPlaceholder"));
  ev->addWidget(upload, 0, Qt::AlignHCenter);
  auto* hint = new QLabel(QStringLiteral("点击导入需要初修的照片"), empty);
  hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); font-size: 13px;"));
  ev->addSpacing(12);
  ev->addWidget(hint, 0, Qt::AlignHCenter);
  ev->addStretch();
  // The empty page must stay the first one in the stack: refresh() goes back to it by index 0.
  main_stack_->addWidget(empty);
  QPointer<PrProjectDetailPage> self(this);
  // The target wraps the whole stack, so photos can be dropped on the empty page and on the filled
  // one. The ready future tells the target the drop is done without waiting for the import.
  return new DesktopImageDropTarget(main_stack_, [self](const QStringList& paths) {
    if (self && self->services_.hooks.importPaths) self->services_.hooks.importPaths(*self, paths);
    return QtFuture::makeReadyFuture();
  });
}

// Builds the stage and the strip once; later calls return at the first line. The area is kept when
// the last photo is removed, and refresh() merely switches the stack away from it.
void PrProjectDetailPage::ensurePhotoArea() {
  if (photo_area_) return;
  photo_area_ = new QWidget;
  photo_area_->setObjectName(QStringLiteral("prPhotoArea"));
  auto* v = new QVBoxLayout(photo_area_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // Without an engine there is no stage. The stretch then takes its place so that the strip stays
  // at the bottom, and users of preview_ have to test it for null.
  RetouchPreviewEngine* engine = services_.previewEngine ? services_.previewEngine() : nullptr;
  if (engine) {
    preview_ = new PrPreviewWidget(*engine, photo_area_, services_.database);
    v->addWidget(preview_, 1);
    // A photo the stage cannot show takes no edits.
    connect(&preview_->original(), &PrOriginalImage::currentFailed, session_, &PrProjectSession::markUnreadable);
  } else {
    v->addStretch(1);
  }
  v->addWidget(line(Qt::Horizontal, photo_area_));
  QPointer<PrProjectDetailPage> self(this);
  PrPhotoListView::Callbacks callbacks;
  callbacks.onTap = [self](int index, Qt::KeyboardModifiers mods) {
    if (self) self->onPhotoTap(index, mods);
  };
  callbacks.onClearSelection = [self] {
    if (self) self->session_->setSelectedIndices({});
  };
  // A step by arrow key drops the multiple selection first and then acts as a plain tap, because a
  // photoTap hook need not clear the selection itself.
  callbacks.onStep = [self](int index) {
    if (!self) return;
    self->session_->setSelectedIndices({});
    self->onPhotoTap(index, Qt::NoModifier);
  };
  callbacks.onDelete = [self](int index) {
    if (self && self->services_.hooks.deletePhotos) self->services_.hooks.deletePhotos(*self, index);
  };
  callbacks.onRealtimeSelected = [self] {
    InfoBarOptions bar;
    bar.content = QStringLiteral("该功能尚在开发，敬请期待");
    bar.severity = InfoBarSeverity::information;
    if (self) bar.context = QPointer<QWidget>(self.data());
    ViewUtil::showInfoBar(bar);
  };
  photo_list_ = new PrPhotoListView(session_, std::move(callbacks), photo_area_);
  v->addWidget(photo_list_);
  if (preview_) {
    // A photo chosen on the strip shows its tile's picture at once.
    preview_->original().setShownThumbnail([list = QPointer<PrPhotoListView>(photo_list_)](const PrOriginalSource& s) {
      // Gives a null image when the strip is gone or the source has no photo id.
      return list && s.imageId ? list->shownThumbnail(*s.imageId) : QImage();
    });
  }
  main_stack_->addWidget(photo_area_);
}

// A photoTap hook replaces the default entirely. Without one the modifiers are ignored: the
// selection is cleared and the tapped photo becomes the current one.
void PrProjectDetailPage::onPhotoTap(int index, Qt::KeyboardModifiers modifiers) {
  if (services_.hooks.photoTap) {
    services_.hooks.photoTap(*this, index, modifiers);
    return;
  }
  session_->setSelectedIndices({});
  session_->makeCurrent(index);
}

QWidget* PrProjectDetailPage::buildRightColumn() {
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("prRightColumn"));
  column->setFixedWidth(kRightColumnWidth);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  panels_ = new QStackedWidget(column);
  panels_->setObjectName(QStringLiteral("prPanels"));
  // The pages are later chosen by int(PrPanel), so this order has to follow the enum's values. A
  // blank widget fills in for a panel that was not built; otherwise a missing Color panel would
  // move Portrait to index 0.
  for (PrPanel panel : {PrPanel::Color, PrPanel::Portrait, PrPanel::Crop}) {
    QWidget* w = services_.hooks.buildPanel ? services_.hooks.buildPanel(*this, panel) : nullptr;
    panel_widgets_[int(panel)] = w;
    panels_->addWidget(w ? w : new QWidget);
  }
  v->addWidget(panels_, 1);
  panel_buttons_ = new QWidget(column);
  auto* row = new QHBoxLayout(panel_buttons_);
  row->setContentsMargins(12, 10, 12, 12);
  row->setSpacing(8);
  save_preset_ = panelButton(QStringLiteral("保存新预设"), panel_buttons_);
  save_preset_->setObjectName(QStringLiteral("prSavePresetButton"));
  sync_ = panelButton(QStringLiteral("同步到选中照片"), panel_buttons_);
  sync_->setObjectName(QStringLiteral("prSyncButton"));
  sync_->setFixedWidth(140);
  connect(save_preset_, &QPushButton::clicked, this, [this] {
    // A comparison still held is ended before the save starts, since a dialog opened by the hook
    // can take the focus and with it the release of the key.
    session_->releaseCompare();
    if (services_.hooks.savePreset) services_.hooks.savePreset(*this);
  });
  connect(sync_, &QPushButton::clicked, this, [this] {
    if (services_.hooks.syncToSelected) services_.hooks.syncToSelected(*this);
  });
  row->addWidget(save_preset_, 1);
  row->addWidget(sync_);
  v->addWidget(panel_buttons_);
  return column;
}

// Null when the hook built nothing for this panel, even though the stack shows a blank page in its
// place.
QWidget* PrProjectDetailPage::panelWidget(PrPanel panel) const { return panel_widgets_[int(panel)]; }

// Runs on each change of the session and sets every widget from scratch, so it may be called at
// any time and as often as needed. The photo area has to be ensured before the stack can switch to
// it, and before the preview is used further down.
void PrProjectDetailPage::refresh() {
  const bool hasPhotos = !session_->images().isEmpty();
  const bool busy = session_->busy();
  if (hasPhotos) {
    ensurePhotoArea();
    main_stack_->setCurrentWidget(photo_area_);
  } else {
    main_stack_->setCurrentIndex(0);
  }
  counter_->setVisible(hasPhotos);
  // With 5 photos of which 2 are edited the text ends in 2/5.
  counter_->setText(QStringLiteral("已初修 %1/%2").arg(session_->editedIds().size()).arg(session_->images().size()));
  // The button disappears while an export runs. Otherwise it is enabled only if there are photos
  // and a hook to show the menu.
  export_button_->setVisible(!session_->isExporting());
  export_button_->setEnabled(hasPhotos && bool(services_.hooks.showExportMenu));
  panels_->setCurrentIndex(int(session_->currentPanel()));
  // Saving a preset and syncing are not offered while the crop panel is open.
  panel_buttons_->setVisible(session_->currentPanel() != PrPanel::Crop);
  save_preset_->setEnabled(!busy && bool(services_.hooks.savePreset));
  sync_->setEnabled(!busy && bool(services_.hooks.syncToSelected));
  side_toolbar_->setCurrentPanel(session_->currentPanel());
  precacheOriginals();
  if (preview_) preview_->setPhotoOwnSize(session_->imageSizePath(), session_->imageSize());
  // Comes last, so listeners find the page's own widgets already up to date.
  emit panelStateChanged(session_->currentState(), busy);
}

// Tells the preview which photos near the current one to prepare. It runs on each refresh and
// passes complete lists, not additions.
void PrProjectDetailPage::precacheOriginals() {
  if (!preview_) return;
  const QList<PrImage>& photos = session_->images();
  QList<PrOriginalSource> ahead;
  QList<PrAheadPhoto> edited;
  // All the neighbours go into ahead, but only edited ones other than the current photo go into
  // edited. If indices 0, 1 and 2 come back, 1 is current, and photos 0 and 1 are edited, ahead
  // gets three entries and edited only photo 0.
  for (int i : prStripNeighbours(session_->currentIndex(), int(photos.size()), session_->visibleOrder())) {
    ahead.append(PrOriginalSource{photos[i].path, photos[i].id, session_->cacheDir()});
    if (i != session_->currentIndex() && session_->editedIds().contains(photos[i].id)) {
      edited.append(PrAheadPhoto{photos[i].path, photos[i].id});
    }
  }
  preview_->original().precache(ahead);
  // Their face analysis too, so a switch to an edited one only renders; not
  // while an export holds the memory.
  if (!session_->isExporting()) {
    const int current = session_->currentIndex();
    // An index outside the list, as with an empty project, becomes nullopt instead of reading past
    // the end.
    const std::optional<qint64> shown =
        current >= 0 && current < photos.size() ? std::optional<qint64>(photos[current].id) : std::nullopt;
    preview_->protocol().setPhotosAhead(edited, shown);
  }
}

void PrProjectDetailPage::requestClose() {
  // The route is held apart from the page, so the answer to the dialog can still pop it if the
  // page has gone meanwhile.
  QPointer<DialogRoute> route = route_;
  if (!session_->images().isEmpty() && session_->isExporting()) {
    QPointer<PrProjectDetailPage> self(this);
    showConfirmDialog(this, [self, route] {
      // The exporting state is cleared before the route is popped, while the page and its session
      // still exist. Declining the dialog leaves both the export and the page as they are.
      if (self) self->session_->setExporting(false);
      if (route) route->pop();
    }, QStringLiteral("确定关闭吗？"));
    return;
  }
  if (route) route->pop();
}

// The one test for the compare key, shared by the page-wide key filter and both handlers. It
// refuses the key in a text field, where a backslash is typed text, with no photos, while the
// session is busy, and with any of the four modifiers held. The keypad flag does not matter.
bool PrProjectDetailPage::compareKeyApplies(const QKeyEvent* event) const {
  if (!isBackslashKey(event) || focusInTextField()) return false;
  if (session_->images().isEmpty() || session_->busy()) return false;
  return !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
}

void PrProjectDetailPage::keyPressEvent(QKeyEvent* event) {
  // Arrow keys no control inside the page took move along the strip.
  if (const int direction = PrPhotoListView::stepOfKey(event); direction && photo_list_ && !focusInTextField()) {
    // Reached only for a nonzero direction, once the strip exists, and outside text fields, where
    // the arrows move the cursor.
    photo_list_->step(direction);
    event->accept();
    return;
  }
  if (!compareKeyApplies(event)) return QWidget::keyPressEvent(event);
  // Repeats are accepted but do not start the comparison again, so holding the key begins it once.
  if (!event->isAutoRepeat()) session_->holdCompare();
  event->accept();
}

void PrProjectDetailPage::keyReleaseEvent(QKeyEvent* event) {
  if (!compareKeyApplies(event)) return QWidget::keyReleaseEvent(event);
  // A held key can send release events marked as repeats. Acting on those would make the
  // comparison flicker, so only the real release ends it.
  if (!event->isAutoRepeat()) session_->releaseCompare();
  event->accept();
}

void openPrProjectDetailPage(QWidget* context, const PrProject& project, const QStringList& importPaths,
                             const PrScreenServices& services) {
  // The arguments are captured by value, so the builder does not depend on the caller's objects.
  // The page receives its route because it closes itself by popping it.
  showProjectPageRoute(context, [project, importPaths, services](DialogRoute* route) {
    return new PrProjectDetailPage(project, importPaths, services, route);
  });
}

}  // namespace zv

#include "moc_pr_project_detail_page.cpp"
