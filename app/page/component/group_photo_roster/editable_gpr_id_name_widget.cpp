/*
 * Shows a name as an elided label and swaps it for a line edit during an edit; editing_ decides
 * which of the two is visible and whether the frame is painted. A press starts the edit, and both
 * Enter and loss of focus lead to submitEdit, which hands the id and the trimmed text to the
 * callback. The editor's text is what is displayed in both modes, while name_ keeps the creator's
 * latest value as the fallback for a blank entry.
 */
#include "page/component/group_photo_roster/editable_gpr_id_name_widget.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "page/component/common/box_layouts.h"
#include "service/model/async_task.h"

namespace zv {

namespace {

constexpr int kNameBoxHeight = 22;

QFont nameFont() {
  QFont f;
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  return f;
}

}  // namespace

EditableGprIdNameWidget::EditableGprIdNameWidget(qint64 id, const QString& name, Submit onSubmit, QWidget* parent)
    : QWidget(parent), id_(id), name_(name), on_submit_(std::move(onSubmit)) {
  setFixedHeight(kNameBoxHeight);
  auto* row = rowLayout(this, {2, 1, 2, 1});
  label_ = new QLabel(this);
  label_->setFont(nameFont());
  label_->setAlignment(Qt::AlignCenter);
  label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  editor_ = new QLineEdit(name, this);
  editor_->setFont(nameFont());
  editor_->setAlignment(Qt::AlignCenter);
  editor_->setFixedHeight(kNameBoxHeight - 2);
  editor_->setFrame(false);
  editor_->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none; padding: 0;"));
  editor_->installEventFilter(this);
  row->addWidget(label_);
  row->addWidget(editor_);
  connect(editor_, &QLineEdit::returnPressed, this, &EditableGprIdNameWidget::submitEdit);
  showMode();
}

QString EditableGprIdNameWidget::text() const { return editor_->text(); }

void EditableGprIdNameWidget::setInputs(qint64 id, const QString& name) {
  const bool changed = id != id_ || name != name_;
  id_ = id;
  name_ = name;
  // The inputs are stored above even when the text is left alone, so a blank entry submitted later
  // falls back to the newest name.
  if (editing_ || !changed || editor_->text() == name) return;
  editor_->setText(name);
  showMode();
}

void EditableGprIdNameWidget::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (!editing_) startEditing();
}

bool EditableGprIdNameWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::FocusOut) submitEdit();
  return QWidget::eventFilter(watched, event);
}

void EditableGprIdNameWidget::paintEvent(QPaintEvent*) {
  if (!editing_) return;
  QPainter p(this);
  p.setPen(QColor(255, 255, 255, 77));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void EditableGprIdNameWidget::startEditing() {
  editing_ = true;
  showMode();
  editor_->setFocus();
  // The whole name is selected once the box is up.
  QTimer::singleShot(0, editor_, [e = QPointer<QLineEdit>(editor_)] {
    if (e) e->selectAll();
  });
}

void EditableGprIdNameWidget::submitEdit() {
  // Hiding the editor below can take its focus and bring the FocusOut filter back here. With
  // editing_ already false this check ends that second call, so one edit submits once.
  if (!editing_) return;
  const QString trimmed = editor_->text().trimmed();
  const std::optional<QString> value = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
  editing_ = false;
  showMode();
  if (!on_submit_) {
    if (!value) editor_->setText(name_);
    showMode();
    return;
  }
  // The lambda captures nothing because captures would die with the temporary, whereas parameters
  // live in the coroutine frame. The QPointer covers deletion of the widget during the wait, and
  // name_ is read afterwards, so a name set meanwhile is the one restored.
  [](QPointer<EditableGprIdNameWidget> self, QFuture<void> submitted, bool blank) -> AsyncTask<void> {
    co_await submitted;
    if (self && blank) {
      self->editor_->setText(self->name_);
      self->showMode();
    }
  }(this, on_submit_(id_, value), !value.has_value());
}

void EditableGprIdNameWidget::showMode() {
  label_->setText(label_->fontMetrics().elidedText(editor_->text(), Qt::ElideRight, std::max(1, width() - 4)));
  label_->setVisible(!editing_);
  editor_->setVisible(editing_);
  update();
}

}  // namespace zv

#include "moc_editable_gpr_id_name_widget.cpp"
