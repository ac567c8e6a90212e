/*
 * Offers a field that shows the current photo size and opens a dialog to pick another. The field
 * resolves its stored id against its config and hands the dialog the resulting spec, the id to
 * highlight and a callback. The dialog body keeps a category and a search text, and builds its
 * chips and rows anew from them whenever either changes. Picking a row closes the dialog and then
 * reports the id. The field does not store that id itself: its owner is told, and a new value
 * arrives through setConfig.
 */
#include "page/portrait_matting/id_photo/id_photo_size_picker.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/dialog_route.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zv {

namespace {

// One clickable photo size row; at least 44 high.
class IdPhotoSpecRow : public QFrame {
 public:
  IdPhotoSpecRow(const IdPhotoSpec& spec, const QString& categoryLabel, bool showCategory, bool selected,
                 std::function<void()> onTap, QWidget* parent)
      : QFrame(parent), on_tap_(std::move(onTap)) {
    // The name has to be set before the style sheet is built from it. The spec id becomes part of
    // a # selector, so it must hold only characters that are valid there.
    setObjectName(QStringLiteral("idPhotoSpecRow_") + spec.id);
    setProperty("selectedSpec", selected);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    const QString name = objectName();
    // The unselected row has a transparent border of the same width, so that its text does not
    // shift when the row is selected.
    setStyleSheet(selected ? QStringLiteral("#%1 { background: rgba(0,230,75,38); border: 1px solid #00E64B;"
                                            " border-radius: 6px; }").arg(name)
                           : QStringLiteral("#%1 { background: rgba(255,255,255,8); border: 1px solid transparent;"
                                            " border-radius: 6px; } #%1:hover { background: rgba(255,255,255,20); }")
                                 .arg(name));
    auto* column = columnLayout(this, {12, 6, 12, 6}, 2);
    auto* title = new QLabel(spec.comboLabel(), this);
    title->setFont(theme::font(13, selected ? 600 : 400));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
    column->addWidget(title);
    if (showCategory) {
      auto* category = new QLabel(categoryLabel, this);
      category->setFont(theme::font(11));
      category->setStyleSheet(QStringLiteral("color: rgba(255,255,255,130); background: transparent; border: none;"));
      column->addWidget(category);
    }
  }

 protected:
  // A release outside the row cancels the click. on_tap_ comes last because it closes the dialog
  // that owns this row, so no member may be used after it.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

// The dialog's body; rebuilt on every change of the query or category.
class IdPhotoSpecPickerBody : public QFrame {
 public:
  IdPhotoSpecPickerBody(IdPhotoSpecsConfig config, const IdPhotoSpec& selected, QString chosenId,
                        std::function<void(const QString&)> choose, QWidget* parent)
      : QFrame(parent), config_(std::move(config)), chosen_(std::move(chosenId)), choose_(std::move(choose)) {
    setObjectName(QStringLiteral("idPhotoSpecPicker"));
    setStyleSheet(QStringLiteral("#idPhotoSpecPicker { background: #2B2B2B; border: 1px solid rgba(255,255,255,20);"
                                 " border-radius: 8px; } QLabel { color: white; }"));
    setFixedWidth(400);
    setMaximumHeight(520);
    const QList<IdPhotoCategory> categories = config_.selectableCategories();
    category_ = selected.category;
    // The selected spec's category may not be among those offered; the first one is then used, so
    // that a chip is lit and the list has a category to show. With no categories at all it is
    // empty.
    if (std::none_of(categories.begin(), categories.end(), [&](const IdPhotoCategory& c) { return c.id == category_; })) {
      category_ = categories.isEmpty() ? QString() : categories.first().id;
    }
    auto* column = columnLayout(this, {20, 20, 20, 20}, 12);
    auto* title = new QLabel(QStringLiteral("证件照规格"), this);
    title->setFont(theme::font(18, 600));
    column->addWidget(title);
    auto* content = new QWidget(this);
    // 360 is the body's fixed width of 400 less the margins of 20 on either side.
    content->setFixedSize(360, 420);
    auto* inner = columnLayout(content, {0, 0, 0, 0}, 10);
    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("idPhotoSpecSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索规格名称或尺寸"));
    search_->setFixedHeight(40);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: #1F1F21; color: white; border: 1px solid "
                                          "rgba(255,255,255,30); border-radius: 6px; padding: 0 10px; }"));
    inner->addWidget(search_);
    chips_ = new QScrollArea(content);
    chips_->setObjectName(QStringLiteral("idPhotoSpecChips"));
    chips_->setFixedHeight(28);
    chips_->setFrameShape(QFrame::NoFrame);
    chips_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chips_->setWidgetResizable(true);
    inner->addWidget(chips_);
    list_ = new QScrollArea(content);
    list_->setObjectName(QStringLiteral("idPhotoSpecList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->addWidget(list_, 1);
    auto* cancel = makeStandardButton(QStringLiteral("取消"), content, 14);
    cancel->setObjectName(QStringLiteral("idPhotoSpecCancel"));
    cancel->setFixedSize(180, 36);
    inner->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addWidget(content);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { popCurrentRoute(this); });
    // The search box lies outside the parts that rebuild() replaces, so typing keeps its focus and
    // cursor position.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
    // During construction the body has not yet been handed to its route, so the focus request
    // waits for the event loop. The guarded pointer covers a dialog that is gone by then.
    QMetaObject::invokeMethod(search_, [s = QPointer<QLineEdit>(search_)] {
      if (s) s->setFocus();
    }, Qt::QueuedConnection);
  }

 private:
  // Replaces the contents of the two scroll areas. QScrollArea::setWidget takes ownership of the
  // new widget and deletes the previous one, so no pointer to a chip or row may be kept across a
  // call.
  void rebuild() {
    // Text made of spaces only does not count as a search. While searching, category_ is left
    // alone, so clearing the box returns to the category shown before.
    const bool searching = !search_->text().trimmed().isEmpty();
    chips_->setVisible(!searching);
    if (!searching) {
      auto* strip = new QWidget;
      auto* row = rowLayout(strip, {0, 0, 0, 0}, 6);
      for (const IdPhotoCategory& c : config_.selectableCategories()) {
        const bool on = c.id == category_;
        auto* chip = new QPushButton(c.label, strip);
        chip->setObjectName(QStringLiteral("idPhotoSpecChip_") + c.id);
        chip->setCheckable(true);
        // A click toggles a checkable button, even the chip already chosen; the rebuild that
        // follows sets the checked state from category_ again.
        chip->setChecked(on);
        chip->setFixedHeight(26);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(theme::font(12, on ? 600 : 400));
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { color: #00E64B; border: 1px solid #00E64B;"
                                                " background: rgba(0,230,75,30); border-radius: 13px; padding: 0 12px; }")
                               : QStringLiteral("QPushButton { color: rgba(255,255,255,170); border: 1px solid "
                                                "rgba(255,255,255,40); background: transparent; border-radius: 13px;"
                                                " padding: 0 12px; } QPushButton:hover { color: white; }"));
        const QString id = c.id;
        QObject::connect(chip, &QPushButton::clicked, this, [this, id] {
          category_ = id;
          // Queued because the rebuild deletes the strip with this chip in it, which must not
          // happen while the chip is still emitting clicked.
          QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        row->addWidget(chip);
      }
      row->addStretch(1);
      chips_->setWidget(strip);
    }
    // A search passes no category to the filter, and the rows then show their category label,
    // since the chips that would tell it are hidden.
    const std::optional<QString> category = searching ? std::nullopt : std::optional<QString>(category_);
    const QList<IdPhotoSpec> rows = config_.filterSelectableSpecs(category, search_->text());
    auto* holder = new QWidget;
    auto* column = columnLayout(holder, {0, 0, 0, 0}, 6);
    if (rows.isEmpty()) {
      auto* none = new QLabel(QStringLiteral("无匹配规格"), holder);
      none->setObjectName(QStringLiteral("idPhotoSpecNone"));
      none->setAlignment(Qt::AlignCenter);
      none->setStyleSheet(QStringLiteral("color: rgba(255,255,255,130);"));
      column->addWidget(none, 1);
    } else {
      for (const IdPhotoSpec& spec : rows) {
        const QString id = spec.id;
        column->addWidget(new IdPhotoSpecRow(spec, config_.categoryLabel(spec.category), searching, id == chosen_,
                                             [this, id] {
                                               // The route is closed before the choice is reported,
                                               // so the callback runs with the picker already
                                               // dismissed. It is copied to a local first, because
                                               // it must not be read from a body that is being
                                               // closed.
                                               const auto choose = choose_;
                                               popCurrentRoute(this);
                                               if (choose) choose(id);
                                             },
                                             holder));
      }
      // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
      column->addStretch(1);
    }
    list_->setWidget(holder);
  }

  IdPhotoSpecsConfig config_;
  // Fixed for the life of the dialog and used only for the highlight; category_ is the part that
  // chips change.
  QString chosen_;
  QString category_;
  std::function<void(const QString&)> choose_;
  QLineEdit* search_;
  QScrollArea* chips_;
  QScrollArea* list_;
};

}  // namespace

// onChosen is called only when a row is picked; cancelling or clicking beside the dialog ends it
// without a call. The builder below refers to this function's arguments and moves onChosen out, so
// it may run only once and before this function returns.
void showIdPhotoSpecPickerDialog(QWidget* context, const IdPhotoSpecsConfig& config, const IdPhotoSpec& selected,
                                 const QString& chosenId, std::function<void(const QString&)> onChosen) {
  DialogOptions options;
  options.barrierDismissible = true;
  showMyDialog(context, [&](DialogRoute* route) -> QWidget* {
    return new IdPhotoSpecPickerBody(config, selected, chosenId, std::move(onChosen), route);
  }, options);
}

IdPhotoSpecPickerField::IdPhotoSpecPickerField(std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), on_changed_(std::move(onChanged)) {
  setObjectName(QStringLiteral("idPhotoSpecField"));
  setFixedHeight(32);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* row = rowLayout(this, {10, 0, 10, 0});
  label_ = new QLabel(this);
  label_->setFont(theme::font(12));
  label_->setStyleSheet(QStringLiteral("color: white;"));
  // The labels let mouse events through, so that presses and releases reach the field itself.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* chevron = new QLabel(QStringLiteral("▾"), this);
  chevron->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 1);
  row->addWidget(chevron);
}

// The only place where the label is brought up to date, so it must be called again after a change
// of config or value. A missing config is allowed and shows the prompt text.
void IdPhotoSpecPickerField::setConfig(std::optional<IdPhotoSpecsConfig> config, const QString& value) {
  config_ = std::move(config);
  value_ = value;
  const QString full = text();
  // The text is cut for the width the field has at this moment: 200 leaves 156 pixels, and below
  // 84 the limit stays at 40. The tooltip keeps the full text.
  label_->setText(label_->fontMetrics().elidedText(full, Qt::ElideRight, std::max(40, width() - 44)));
  label_->setToolTip(full);
  update();
}

// Takes the spec named by value_ if it exists and is selectable, otherwise the first one offered,
// and none without a config or an offer. The fallback is only a result: value_ keeps its id.
std::optional<IdPhotoSpec> IdPhotoSpecPickerField::selectedSpec() const {
  if (!config_) return std::nullopt;
  if (const std::optional<IdPhotoSpec> s = config_->specById(value_); s && s->selectable()) return s;
  const QList<IdPhotoSpec> offered = config_->selectableSpecs();
  if (offered.isEmpty()) return std::nullopt;
  return offered.first();
}

QString IdPhotoSpecPickerField::text() const {
  const std::optional<IdPhotoSpec> s = selectedSpec();
  return s ? s->comboLabel() : QStringLiteral("选择规格");
}

void IdPhotoSpecPickerField::openPicker() {
  const std::optional<IdPhotoSpec> s = selectedSpec();
  if (!s || !config_) return;
  // An empty value_ highlights the fallback spec. Otherwise value_ is passed as it is, so an id
  // that no listed row has leaves every row plain, while the dialog still starts from the
  // fallback's category.
  const QString chosen = value_.isEmpty() ? s->id : value_;
  // The field can be destroyed while the dialog is open; the choice is then dropped.
  QPointer<IdPhotoSpecPickerField> self(this);
  showIdPhotoSpecPickerDialog(this, *config_, *s, chosen, [self](const QString& id) {
    if (self && self->on_changed_) self->on_changed_(id);
  });
}

void IdPhotoSpecPickerField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openPicker();
}

void IdPhotoSpecPickerField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  // WA_Hover, set in the constructor, brings the repaint on entering and leaving that this test
  // relies on.
  p.setBrush(underMouse() ? QColor(255, 255, 255, 22) : QColor(255, 255, 255, 10));
  // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget, where it is
  // neither blurred nor cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace zv

#include "moc_id_photo_size_picker.cpp"
