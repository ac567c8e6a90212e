/*
 * Shows a name in a label and swaps in a text box for editing, both pages of one stacked layout.
 * The editing_ flag governs the flow: beginEditing sets it, and submitEdit or abandonEdit clears
 * it together with the application-wide event filter that catches presses outside the box. While
 * it is set, setNameInput and bus renames leave the text alone. takeDraft and restoreDraft move an
 * unfinished edit from old widgets to their replacements.
 */
#include "page/component/face_cluster/editable_name_widget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantMap>

namespace zv {

namespace {
constexpr int kHeight = 20;
const char* eventOf(EditableNameWidget::Kind kind) {
  return kind == EditableNameWidget::Kind::Person ? events::kFcClusterRenamed : events::kFcSceneClusterRenamed;
}
}  // namespace

QString EditableNameWidget::fallback(Kind kind, qint64 id) {
  return (kind == Kind::Person ? QStringLiteral("人物 #") : QStringLiteral("场景 #")) + QString::number(id);
}

EditableNameWidget::EditableNameWidget(Kind kind, qint64 id, std::optional<QString> name, RenameCallback onRename,
                                       double fontSize, QWidget* parent)
    : QWidget(parent), kind_(kind), id_(id), name_(std::move(name)), on_rename_(std::move(onRename)) {
  setFixedHeight(kHeight);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  const QString style = QStringLiteral("color:white;font-weight:500;font-size:%1px;").arg(fontSize);
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setStyleSheet(style);
  label_->setCursor(Qt::IBeamCursor);
  label_->installEventFilter(this);
  editor_ = new QLineEdit(this);
  editor_->setAlignment(Qt::AlignCenter);
  editor_->setStyleSheet(style + QStringLiteral("background:transparent;border:1px solid rgba(255,255,255,0.4);padding:0;"));
  stack_->addWidget(label_);
  stack_->addWidget(editor_);
  showText(displayed(name_));
  connect(editor_, &QLineEdit::returnPressed, this, &EditableNameWidget::submitEdit);
  connect(editor_, &QLineEdit::editingFinished, this, &EditableNameWidget::submitEdit);
  // The handler captures this, so the destructor has to take it off the bus; kind_ stays fixed,
  // which gives both calls the same event name.
  listener_ = bus().on(QString::fromLatin1(eventOf(kind_)), [this](const std::any& payload) { onRenamed(payload); });
}

EditableNameWidget::~EditableNameWidget() {
  bus().off(QString::fromLatin1(eventOf(kind_)), listener_);
  if (editing_) qApp->removeEventFilter(this);
}

QString EditableNameWidget::displayed(const std::optional<QString>& name) const {
  // An empty scene name counts as none; a person's empty name is shown as is.
  if (!name || (kind_ == Kind::Scene && name->isEmpty())) return fallback(kind_, id_);
  return *name;
}

QString EditableNameWidget::text() const { return editing_ ? editor_->text() : text_; }

// text_ keeps the full string, since the label may hold a shortened one and later comparisons need
// the real text. Shortening depends on the width, so the label's Resize event calls this again.
void EditableNameWidget::showText(const QString& text) {
  text_ = text;
  editor_->setText(text);
  label_->setToolTip(text);
  label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, width())));
}

void EditableNameWidget::startEditing() { beginEditing(true); }

void EditableNameWidget::beginEditing(bool selectAll) {
  if (editing_) return;
  editing_ = true;
  stack_->setCurrentWidget(editor_);
  qApp->installEventFilter(this);
  // Focus waits for the event loop, after the press that opened the box has been handled. The edit
  // may have ended by then, hence the second check of editing_.
  QTimer::singleShot(0, this, [this, selectAll] {
    if (!editing_) return;
    editor_->setFocus(Qt::MouseFocusReason);
    if (selectAll) editor_->selectAll();
  });
}

std::optional<EditableNameWidget::Draft> EditableNameWidget::abandonEdit() {
  if (!editing_) return std::nullopt;
  // Cleared first: the focus loss that follows must not submit.
  editing_ = false;
  qApp->removeEventFilter(this);
  return Draft{kind_, id_, objectName(), editor_->text(), editor_->cursorPosition()};
}

void EditableNameWidget::resumeEdit(const Draft& draft) {
  // Opened without selecting all, or the deferred focus would select the draft and the next key
  // would replace it. setText moves the cursor to the end, so the position is set last.
  beginEditing(false);
  editor_->setText(draft.text);
  editor_->setCursorPosition(draft.cursor);
}

std::optional<EditableNameWidget::Draft> EditableNameWidget::takeDraft(QWidget* root) {
  if (!root) return std::nullopt;
  for (EditableNameWidget* w : root->findChildren<EditableNameWidget*>()) {
    if (std::optional<Draft> draft = w->abandonEdit()) return draft;
  }
  return std::nullopt;
}

bool EditableNameWidget::restoreDraft(QWidget* root, const std::optional<Draft>& draft) {
  if (!root || !draft) return false;
  for (EditableNameWidget* w : root->findChildren<EditableNameWidget*>()) {
    if (w->kind_ == draft->kind && w->id_ == draft->id && w->objectName() == draft->objectName) {
      w->resumeEdit(*draft);
      return true;
    }
  }
  return false;
}

void EditableNameWidget::submitEdit() {
  // Enter and the focus loss after it end one edit: only the first submits.
  if (!editing_) return;
  editing_ = false;
  qApp->removeEventFilter(this);
  const QString typed = editor_->text();
  // Hiding the box can take its focus and emit editingFinished, which re-enters this method;
  // editing_ is already false, so that call returns at once.
  stack_->setCurrentWidget(label_);
  showText(typed);
  const QString trimmed = typed.trimmed();
  // Called last, so an owner that answers at once with setNameInput finds the edit closed and is
  // not ignored. Typing " Ann " passes "Ann"; blanks alone pass none.
  if (on_rename_) on_rename_(id_, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

void EditableNameWidget::onRenamed(const std::any& payload) {
  const QVariantMap* map = std::any_cast<QVariantMap>(&payload);
  if (!map) return;
  const QString idKey = kind_ == Kind::Person ? QStringLiteral("clusterId") : QStringLiteral("sceneClusterId");
  // The key must be present, because a missing one would read as 0 and match a widget whose id is
  // 0.
  if (!map->contains(idKey) || map->value(idKey).toLongLong() != id_) return;
  const QVariant newName = map->value(QStringLiteral("newName"));
  const QString next = displayed(newName.isNull() ? std::nullopt : std::optional<QString>(newName.toString()));
  if (!editing_ && next != text_) showText(next);
}

void EditableNameWidget::setNameInput(qint64 id, std::optional<QString> name) {
  if (editing_) return;
  // A repeat of the inputs already held stops here, so it does not undo a text that a submit or a
  // bus rename has since put on show.
  if (id == id_ && name == name_) return;
  id_ = id;
  name_ = std::move(name);
  const QString next = displayed(name_);
  if (next != text_) showText(next);
}

bool EditableNameWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::MouseButtonPress) {
    startEditing();
    return true;
  }
  if (watched == label_ && event->type() == QEvent::Resize) showText(text_);
  // A press anywhere outside the box while editing ends the edit.
  if (editing_ && event->type() == QEvent::MouseButtonPress) {
    // The application filter also sees presses sent to QWindow objects; the cast gives null for
    // them, and the press delivered to the widget itself decides.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target != editor_ && !editor_->isAncestorOf(target)) submitEdit();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_editable_name_widget.cpp"
