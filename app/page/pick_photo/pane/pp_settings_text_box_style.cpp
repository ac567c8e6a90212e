/*
 * Wraps a QLineEdit in a styled frame and wires it up from one options struct. The constructor
 * lays out prefix, edit and suffix in that order and applies just the limits, formatters and
 * callbacks that are set. From then on the box watches its edit through an event filter, and a
 * focus change leads to restyle, which redraws the bottom line.
 */
#include "page/pick_photo/pane/pp_settings_text_box_style.h"

#include "page/component/common/box_layouts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace zv {

PpSettingsTextBox::PpSettingsTextBox(const QString& text, const QString& placeholder,
                                     const PpTextBoxOptions& options, QWidget* parent)
    : QFrame(parent), edit_(new QLineEdit(text, this)) {
  setObjectName(QStringLiteral("ppSettingsTextBox"));
  setFixedHeight(options.height);
  auto* row = rowLayout(this, {10, 5, 6, 6}, 4);
  const auto side = [this, row](const QString& t) {
    auto* label = new QLabel(t, this);
    label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);background:transparent;"));
    row->addWidget(label);
  };
  if (!options.prefix.isEmpty()) side(options.prefix);
  edit_->setPlaceholderText(placeholder);
  edit_->setFrame(false);
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 77));
  pal.setColor(QPalette::Text, Qt::white);
  edit_->setPalette(pal);
  edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:white;border:none;}"));
  if (options.maxLength > 0) edit_->setMaxLength(options.maxLength);
  if (options.decimal) installDecimalFormatter(edit_, *options.decimal);
  if (options.integer) installIntFormatter(edit_, *options.integer);
  if (options.onChanged) {
    // Copied because options is only a reference and may be gone by the time the user types.
    // textEdited, unlike textChanged, does not fire on setText, so filling the box from code stays
    // silent.
    auto changed = options.onChanged;
    connect(edit_, &QLineEdit::textEdited, this, [this, changed] { changed(edit_->text()); });
  }
  if (options.onEditingComplete) connect(edit_, &QLineEdit::editingFinished, this, options.onEditingComplete);
  // Enter emits both returnPressed and editingFinished, so with both callbacks set a submit runs
  // both; leaving the box can run onEditingComplete alone.
  if (options.onSubmitted) connect(edit_, &QLineEdit::returnPressed, this, options.onSubmitted);
  row->addWidget(edit_, 1);
  if (!options.suffix.isEmpty()) side(options.suffix);
  edit_->installEventFilter(this);
  restyle(false);
  if (options.autofocus) {
    // Deferred to the event loop, so the caller can first place and show the box. With edit_ as
    // the context the call is dropped if the edit is destroyed before then.
    QTimer::singleShot(0, edit_, [e = edit_] { e->setFocus(Qt::OtherFocusReason); });
  }
}

QString PpSettingsTextBox::text() const { return edit_->text(); }

bool PpSettingsTextBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    restyle(event->type() == QEvent::FocusIn);
  }
  // The focus event is only observed here; passing it to the base leaves it for the edit to
  // handle.
  return QFrame::eventFilter(watched, event);
}

void PpSettingsTextBox::restyle(bool focused) {
  // The id selector keeps the panel and line off the child widgets, and it must match the object
  // name set in the constructor. The transparent line takes the same 1px as the green one, so
  // focus does not shift the text.
  setStyleSheet(QStringLiteral("#ppSettingsTextBox{background:rgba(255,255,255,0.06);border-radius:4px;"
                               "border-bottom:1px solid %1;}")
                    .arg(focused ? QStringLiteral("#00E64B") : QStringLiteral("transparent")));
}

PpSettingsTextBox* PpSettingsTextBoxStyle::textBox(QWidget* parent, const QString& text, const QString& placeholder,
                                                   const PpTextBoxOptions& options) {
  return new PpSettingsTextBox(text, placeholder, options, parent);
}

}  // namespace zv

#include "moc_pp_settings_text_box_style.cpp"
