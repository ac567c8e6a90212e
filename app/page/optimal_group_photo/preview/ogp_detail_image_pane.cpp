/*
 * Hosts the photo preview and decides what the keyboard does to it. Inputs from the page are kept
 * in one struct; the pane adds its own compare and pan states and the allowed callbacks, and
 * pushes the result to the overlay after each change. Keys arrive through a filter on the whole
 * application: undo, redo and Space for panning work wherever the focus is, unless text is being
 * typed, while the other keys need the focus on the pane. The pane also switches the input method
 * off while it has the focus and on again when it loses it.
 */
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"

#include "page/component/screen_util/backslash_key.h"
#include "page/component/screen_util/ime_util.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "utils/future_chain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zv::ogp {

namespace {

bool paneIsKeyDown(const QKeyEvent* e) { return e->type() == QEvent::KeyPress; }

// A read-only field does not count as typing, so the shortcuts still work while one has the focus.
bool paneEditableText(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  return false;
}

}  // namespace

OgpDetailImagePane::OgpDetailImagePane(OgpPackedFileLoader loader, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ogpDetailImagePane"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  overlay_ = new OgpImageFaceOverlay(std::move(loader), this);
  column->addWidget(overlay_);
  // A click on the photo gives the pane the keyboard.
  overlay_->viewport()->setFocusPolicy(Qt::ClickFocus);
  overlay_->viewport()->setFocusProxy(this);
  // Installed on the application because undo and pan keys must be caught while another widget has
  // the focus; a filter on the pane alone would not see them.
  qApp->installEventFilter(this);
}

OgpDetailImagePane::~OgpDetailImagePane() {
  qApp->removeEventFilter(this);
  // The input method setting reaches beyond this widget, so a pane destroyed while focused must
  // not leave it off.
  ImeUtil::enable();
}

bool OgpDetailImagePane::canCompareOriginal() const {
  return in_.overlay.canRestore || in_.edited || !in_.overlay.strokes.isEmpty();
}

// Pushes the new inputs after dropping states that no longer fit them. Another photo ends both
// compare and pan; a new picture of the same photo ends compare only, so a pan held during an edit
// goes on. A change of tool ends the pan. The first call has nothing to compare with and leaves
// both as they are.
void OgpDetailImagePane::setInputs(OgpPaneInputs next) {
  const bool first = !has_inputs_;
  has_inputs_ = true;
  const OgpPaneInputs old = std::exchange(in_, std::move(next));
  if (!first) {
    if (old.overlay.image.id != in_.overlay.image.id) {
      comparing_ = false;
      pan_mode_ = false;
    } else if (old.overlay.displayPath != in_.overlay.displayPath) {
      comparing_ = false;
    }
    if (old.overlay.tool != in_.overlay.tool && pan_mode_) pan_mode_ = false;
  }
  pushToOverlay();
}

// Works on a copy, so in_ keeps what the page passed in while the copy gets the pane's states and
// callbacks.
void OgpDetailImagePane::pushToOverlay() {
  OgpOverlayInputs o = in_.overlay;
  // Bound into the callbacks by value, so each acts on the photo it was made for, even if it runs
  // after the pane has moved on to another.
  const qint64 id = o.image.id;
  const bool adding = o.addingFaces;
  o.comparing = comparing_;
  o.panMode = pan_mode_;
  QPointer<OgpDetailImagePane> self(this);
  if (canCompareOriginal()) {
    o.onCompareChange = [self](bool on) {
      if (self) self->setComparing(on);
    };
  }
  o.issueMarkToggle = [self](bool on) { return self ? self->overlayToggle(on) : QtFuture::makeReadyFuture(false); };
  o.faceTap = actions_.faceTap;
  // A null callback means the action is not on offer. While faces are being added, restoring,
  // deleting and adding a further region are all withheld.
  o.restoreFace = adding ? nullptr : actions_.restoreFace;
  o.deleteFace = adding ? nullptr : actions_.deleteFace;
  o.restoreAll = nullptr;
  if (o.canRestore && actions_.restoreAll) o.restoreAll = [a = actions_.restoreAll, id] { a(id); };
  o.bake = nullptr;
  if (o.canBake && !o.bakeRunning && actions_.bake) o.bake = [a = actions_.bake, id] { a(id); };
  o.addFacesInRegion = nullptr;
  if (!adding && actions_.addFacesInRegion) {
    o.addFacesInRegion = [a = actions_.addFacesInRegion, id](const QRectF& r) { return a(id, r); };
  }
  overlay_->setInputs(std::move(o));
}

// Asking for the state already shown succeeds at once without calling the action; with no action
// set the answer is false.
QFuture<bool> OgpDetailImagePane::overlayToggle(bool on) {
  if (on == in_.overlay.issueMarkHighlight) return QtFuture::makeReadyFuture(true);
  if (!actions_.issueMarkToggle) return QtFuture::makeReadyFuture(false);
  return actions_.issueMarkToggle(on);
}

void OgpDetailImagePane::setOptionsBar(QWidget* bar) { overlay_->setOptionsBar(bar); }
void OgpDetailImagePane::setAiPanel(QWidget* panel) { overlay_->setAiPanel(panel); }
void OgpDetailImagePane::setToolLayer(QWidget* layer) { overlay_->setToolLayer(layer); }
void OgpDetailImagePane::setStrokesLayer(QWidget* layer) { overlay_->setStrokesLayer(layer); }

void OgpDetailImagePane::setComparing(bool on) {
  // Losing the focus calls this each time, and key repeats do so with the pan; the early return
  // spares the overlay a needless push.
  if (comparing_ == on) return;
  comparing_ = on;
  pushToOverlay();
}

void OgpDetailImagePane::setPanMode(bool on) {
  if (pan_mode_ == on) return;
  pan_mode_ = on;
  pushToOverlay();
}

void OgpDetailImagePane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show takes the focus; showing the pane again later leaves it where it is.
  if (std::exchange(focus_asked_, true)) return;
  setFocus(Qt::OtherFocusReason);
  QPointer<OgpDetailImagePane> self(this);
  // After the first frame: typing in the preview is keys, not composition.
  QTimer::singleShot(0, this, [self] {
    if (self && self->hasFocus()) ImeUtil::disable();
  });
}

void OgpDetailImagePane::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  ImeUtil::disable();
}

void OgpDetailImagePane::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  ImeUtil::enable();
  // The release of the compare key goes to another widget once the focus has left, so compare
  // would otherwise stay on.
  setComparing(false);
}

bool OgpDetailImagePane::textInputFocused() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && focus != this && paneEditableText(focus);
}

// Handles keys that work wherever the focus is; true means the key is used up. Undo and redo come
// before the edit mode check and so work outside it too.
bool OgpDetailImagePane::handleGlobalKey(QKeyEvent* e) {
  if (in_.overlay.celebrationCovering) return false;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (!textInputFocused() && paneIsKeyDown(e) && (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    if (e->key() == Qt::Key_Z) {
      // Ctrl+Z undoes and Ctrl+Shift+Z redoes. The key is used up even when there is nothing to
      // call, so it does not reach the focused widget.
      const auto action = (mods & Qt::ShiftModifier) ? in_.overlay.redo : in_.overlay.undo;
      if (action) action();
      return true;
    }
    if (e->key() == Qt::Key_Y) {
      if (in_.overlay.redo) in_.overlay.redo();
      return true;
    }
  }
  if (!editMode()) return false;
  // Typed into a text field (the AI panel's prompt), Space stays a space.
  if (e->key() != Qt::Key_Space || textInputFocused()) return false;
  // Panning lasts as long as Space is held: a press turns it on, the release turns it off.
  setPanMode(e->type() == QEvent::KeyPress);
  return true;
}

// Handles keys that need the focus on the pane. Space depends on the mode: it pans in edit mode
// and toggles the issue marks outside it.
bool OgpDetailImagePane::handlePreviewKey(QKeyEvent* e) {
  if (in_.overlay.celebrationCovering) return false;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (editMode()) {
    if (e->key() == Qt::Key_Space) {
      setPanMode(e->type() == QEvent::KeyPress);
      return true;
    }
    if (handleBrushSizeKey(e)) return true;
    if (isCompareBackslashKey(e) && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
        !(mods & (Qt::AltModifier | Qt::ShiftModifier))) {
      return handleCompareKey(e);
    }
    return false;
  }
  if (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
  if (isCompareBackslashKey(e)) return handleCompareKey(e);
  if (e->key() == Qt::Key_Space) {
    // One toggle per press: repeats of a held key would flip the marks back and forth.
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat()) return false;
    toggleIssueMarkByKeyboard();
    return true;
  }
  return false;
}

// Shows the original while the key is held. Repeats are passed on, since the first press has
// already set the state.
bool OgpDetailImagePane::handleCompareKey(QKeyEvent* e) {
  if (!canCompareOriginal()) return false;
  if (e->isAutoRepeat()) return false;
  setComparing(e->type() == QEvent::KeyPress);
  return true;
}

// Repeats are welcome here, so a held bracket keeps changing the size. Shift is not refused,
// unlike the other modifiers.
bool OgpDetailImagePane::handleBrushSizeKey(QKeyEvent* e) {
  const OgpRetouchTool t = in_.overlay.tool;
  if (t != OgpRetouchTool::cloneStamp && t != OgpRetouchTool::eraser && t != OgpRetouchTool::blur) return false;
  if (e->type() != QEvent::KeyPress) return false;  // press and its repeats
  if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
  const QString text = e->text();
  // The text is checked beside the key code, so a bracket typed as the full-width 【 counts too.
  if (e->key() == Qt::Key_BracketLeft || text == QStringLiteral("[") || text == QStringLiteral("【")) {
    if (in_.brushSmaller) in_.brushSmaller();
    return true;
  }
  if (e->key() == Qt::Key_BracketRight || text == QStringLiteral("]") || text == QStringLiteral("】")) {
    if (in_.brushLarger) in_.brushLarger();
    return true;
  }
  return false;
}

void OgpDetailImagePane::toggleIssueMarkByKeyboard() {
  // The new state is the opposite of the one in the inputs, which may not have changed until the
  // action finishes. A second press before then is dropped rather than sent with the same target.
  if (toggle_busy_ || !actions_.issueMarkToggle) return;
  toggle_busy_ = true;
  QPointer<OgpDetailImagePane> self(this);
  whenFinished(
      this, actions_.issueMarkToggle(!in_.overlay.issueMarkHighlight), [self](bool) {
        if (self) self->toggle_busy_ = false;
      },
      [self](std::exception_ptr) {
        if (self) self->toggle_busy_ = false;
      });
}

bool OgpDetailImagePane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // A key travels from the focused widget up its parents; it is looked at
  // once, where it first lands.
  QWidget* focus = QApplication::focusWidget();
  // With no focused widget the active window stands in as the place where the key lands.
  if (watched != (focus ? static_cast<QObject*>(focus) : static_cast<QObject*>(QApplication::activeWindow()))) {
    return false;
  }
  // The filter stays installed while the pane is hidden, so it has to let keys pass by itself
  // then.
  if (!isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Global keys go first, so in edit mode Space is settled here even when the pane has the focus.
  // Returning true stops the event before the focused widget sees it.
  if (handleGlobalKey(key)) return true;
  if (focus == this && handlePreviewKey(key)) return true;
  return false;
}

}  // namespace zv::ogp

#include "moc_ogp_detail_image_pane.cpp"
