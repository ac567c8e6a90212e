/*
 * Asks for a name keyword in a dialog and shows the active one in a small header control. The
 * dialog yields three outcomes: no value for a cancel, an empty string to remove the search, or
 * the trimmed text. The control switches between a search button and a chip with its own clear
 * button, placed by hand because the two overlap. It reports clicks through two callbacks and
 * changes its look only in setKeyword() and setBusy(), which its owner calls.
 */
#include "page/group_photo_roster/gpr_roster_name_search.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/group_photo_roster/gpr_glyphs.h"

namespace zv {

namespace {

// Upper limit for the whole chip, with its padding and border, not for the text alone.
constexpr int kChipMaxWidth = 132;
constexpr int kClearSide = 18;
// The clear button sits 2 pixels above the chip and 4 beyond its right edge.
constexpr int kClearRise = 2;
constexpr int kClearReach = 4;
constexpr int kControlHeight = 30;

QWidget* searchDialogBody(DialogRoute* route, const QString& current) {
  // The button handlers run long after this function returns, so they hold the route by a guarded
  // pointer and test it before popping.
  QPointer<DialogRoute> r(route);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprRosterSearchDialog"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("按名字搜索"), body);
  title->setFont(theme::font(18, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  column->addWidget(title);
  auto* hint = new QLabel(QStringLiteral("仅显示姓名包含关键词的人物；留空并确定可取消筛选。"), body);
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 12px;"));
  column->addWidget(hint);
  auto* label = new QLabel(QStringLiteral("关键词"), body);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220); font-size: 13px;"));
  column->addWidget(label);
  auto* field = new QLineEdit(current, body);
  field->setObjectName(QStringLiteral("gprRosterSearchField"));
  field->setPlaceholderText(QStringLiteral("输入姓名中的文字"));
  field->setFixedHeight(36);
  field->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border:none;"
                                      "border-radius:4px;padding:0 8px;}"));
  column->addWidget(field);
  // Focus is set on the next event loop turn, because the body is still being built here and is
  // not yet part of a dialog. With the field as context, the call is dropped if the field is
  // destroyed first.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  // Offered only when there is a search to remove. It pops an empty string, the same result as
  // confirming an empty field.
  if (!current.trimmed().isEmpty()) {
    auto* clear = makeStandardButton(QStringLiteral("清除筛选"), body);
    clear->setObjectName(QStringLiteral("gprRosterSearchClearFilter"));
    QObject::connect(clear, &QPushButton::clicked, body, [r] {
      if (r && !r->isPopped()) r->pop(QString());
    });
    buttons->addWidget(clear);
  }
  auto* cancel = makeStandardButton(QStringLiteral("取消"), body);
  cancel->setObjectName(QStringLiteral("gprRosterSearchCancel"));
  QObject::connect(cancel, &QPushButton::clicked, body, routeCloser(r));
  buttons->addWidget(cancel);
  auto* ok = makeFilledButton(QStringLiteral("确定"), body);
  ok->setObjectName(QStringLiteral("gprRosterSearchOk"));
  QPointer<QLineEdit> f(field);
  // Shared by the OK button and the Enter key. The isPopped() test lets only the first of them
  // answer if both fire.
  auto confirm = [r, f] {
    if (r && !r->isPopped() && f) r->pop(f->text().trimmed());
  };
  QObject::connect(ok, &QPushButton::clicked, body, confirm);
  QObject::connect(field, &QLineEdit::returnPressed, body, confirm);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  return body;
}

}  // namespace

QFuture<std::optional<QString>> showRosterNameSearchDialog(QWidget* context, const QString& current) {
  const std::function<QWidget*(DialogRoute*)> build = [current](DialogRoute* route) {
    CommonDialogConfig config;
    config.showHeader = false;
    config.maxWidth = 400;
    return new CommonDialog(config, searchDialogBody(route, current));
  };
  // Tells a closed dialog from an empty answer: a variant holding an empty string is still valid,
  // so it passes through and clears the search, while a missing or invalid one becomes no value.
  return showMyDialog(context, build).then([](const std::optional<QVariant>& v) -> std::optional<QString> {
    if (!v || !v->isValid()) return std::nullopt;
    return v->toString();
  });
}

// Both the search button and the chip call open, so clicking the chip edits the current keyword.
// Starting with an empty keyword hides the chip and its clear button.
GprRosterSearchControl::GprRosterSearchControl(std::function<void()> open, std::function<void()> clear,
                                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("gprRosterSearchControl"));
  search_ = new GprGlyphButton(GprGlyph::search, 16, this);
  search_->setObjectName(QStringLiteral("gprRosterSearchButton"));
  search_->setToolTip(QStringLiteral("按名字搜索"));
  search_->setFixedSize(kControlHeight, kControlHeight);
  search_->setStyleSheet(QStringLiteral(
      "QPushButton{background:rgba(255,255,255,0.06);border:none;border-radius:4px;}"
      "QPushButton:hover{background:rgba(255,255,255,0.12);}QPushButton:disabled{color:rgba(255,255,255,0.3);}"));
  chip_ = new QPushButton(this);
  chip_->setObjectName(QStringLiteral("gprRosterSearchChip"));
  chip_->setFixedHeight(kControlHeight - 4);
  chip_->setStyleSheet(QStringLiteral(
      "QPushButton{color:white;background:rgba(0,230,75,0.16);border:1px solid rgba(0,230,75,0.55);"
      "border-radius:13px;padding:0 12px;font-size:13px;}QPushButton:hover{background:rgba(0,230,75,0.24);}"
      "QPushButton:disabled{color:rgba(255,255,255,0.4);}"));
  auto* cross = new GprGlyphButton(GprGlyph::close, 14, this);
  cross->setGlyphColour(QColor(255, 255, 255, 217));
  clear_ = cross;
  clear_->setObjectName(QStringLiteral("gprRosterSearchChipClear"));
  clear_->setToolTip(QStringLiteral("清除筛选"));
  clear_->setFixedSize(kClearSide, kClearSide);
  clear_->setStyleSheet(QStringLiteral(
      "QPushButton{background:#272729;border:none;border-radius:9px;}"
      "QPushButton:hover,QPushButton:pressed{background:#3E3E42;}"));
  for (QPushButton* b : {search_, chip_, clear_}) b->setCursor(Qt::PointingHandCursor);
  connect(search_, &QPushButton::clicked, this, [open] { open(); });
  connect(chip_, &QPushButton::clicked, this, [open] { open(); });
  connect(clear_, &QPushButton::clicked, this, [clear] { clear(); });
  setKeyword(QString());
}

void GprRosterSearchControl::setKeyword(const QString& keyword) {
  keyword_ = keyword.trimmed();
  const bool set = !keyword_.isEmpty();
  search_->setVisible(!set);
  chip_->setVisible(set);
  clear_->setVisible(set);
  if (set) {
    const QFontMetrics fm(chip_->font());
    // Equals the chip's style: 12 pixels of padding and 1 of border on each side. That leaves 132
    // - 26 = 106 pixels for text. A 60 pixel name gives a chip 86 wide, while a longer one is
    // elided and the tooltip keeps it in full.
    const int padding = 26;
    const QString shown = fm.elidedText(keyword_, Qt::ElideRight, kChipMaxWidth - padding);
    chip_->setText(shown);
    chip_->setToolTip(keyword_);
    chip_->setFixedWidth(std::min(kChipMaxWidth, fm.horizontalAdvance(shown) + padding));
  }
  // The layout is told that the size hint changed, then place() applies it. Both need the chip's
  // new width, so they come after the block above.
  updateGeometry();
  place();
}

void GprRosterSearchControl::setBusy(bool busy) {
  for (QPushButton* b : {search_, chip_, clear_}) b->setEnabled(!busy);
}

QSize GprRosterSearchControl::sizeHint() const {
  if (keyword_.isEmpty()) return {kControlHeight, kControlHeight};
  // Adds the part of the clear button that juts out past the chip: a chip 86 wide gives a control
  // of 90 by 30.
  return {chip_->width() + kClearReach, kControlHeight};
}

void GprRosterSearchControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void GprRosterSearchControl::place() {
  // Also reached from resizeEvent(). Setting a size the widget already has causes no new resize,
  // so the calls do not go round in circles.
  setFixedSize(sizeHint());
  search_->move(0, 0);
  // The chip leaves room above and to the right for its clear button.
  chip_->move(0, kControlHeight - chip_->height());
  const QPoint corner(chip_->x() + chip_->width(), chip_->y());
  // For a chip 86 wide and 26 high the corner is (86, 4), which puts the 18 pixel button at (72,
  // 2). Its right edge falls on 90, the control's full width, so it is not cut off.
  clear_->move(corner.x() + kClearReach - kClearSide, corner.y() - kClearRise);
  // The button overlaps the chip, so it must be on top to be seen whole and to receive the clicks
  // there.
  clear_->raise();
}

}  // namespace zv

#include "moc_gpr_roster_name_search.cpp"
