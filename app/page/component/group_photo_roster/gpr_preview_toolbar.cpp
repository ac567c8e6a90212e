/*
 * Lays the whole bar out once in the constructor, then only changes texts, colours and visibility
 * as the setters are called. Presses leave as signals, so the bar decides nothing about the photo
 * or the roster itself. The constructor ends by running the setters with empty values, which hides
 * the optional parts until real data comes. The one widget made elsewhere, the add-face toggle,
 * goes into a slot whose index is remembered during the layout.
 */
#include "page/component/group_photo_roster/gpr_preview_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/group_photo_roster/gpr_glyphs.h"
#include "page/component/settings/settings_dialog_switch.h"

namespace zv {

namespace {

constexpr int kBarHeight = 40;

// [alpha] runs from 0 to 255, as Qt style sheets take it; the default 200 is a slightly dimmed
// white.
QLabel* barText(const QString& text, const QString& name, QWidget* parent, int alpha = 200) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(theme::font(13));
  l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1);").arg(alpha));
  return l;
}

QWidget* barSeparator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedSize(1, 16);
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.18);"));
  return line;
}

QPushButton* barLink(const QString& name, const QColor& colour, bool underline, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  QFont f = theme::font(13);
  f.setUnderline(underline);
  b->setFont(f);
  // HexArgb writes the colour as #AARRGGBB, the form Qt style sheets read, so a translucent colour
  // keeps its alpha.
  b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;padding:0 2px;}"
                                  "QPushButton:hover{color:white;}")
                       .arg(colour.name(QColor::HexArgb)));
  return b;
}

class PersonGlyph : public QWidget {
 public:
  explicit PersonGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGprGlyph(p, GprGlyph::person, QRectF(rect()), QColor(255, 255, 255, 200));
  }
};

}  // namespace

GprPreviewToolbar::GprPreviewToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("gprPreviewToolbar"));
  setFixedHeight(kBarHeight);
  row_ = rowLayout(this, {16, 0, 16, 0}, 8);
  zoom_ = barText(QStringLiteral("—"), QStringLiteral("gprZoomLabel"), this);
  zoom_->setMinimumWidth(44);
  row_->addWidget(zoom_);
  fit_ = new QPushButton(QStringLiteral("合适"), this);
  fit_->setObjectName(QStringLiteral("gprFitButton"));
  fit_->setFixedHeight(26);
  fit_->setCursor(Qt::PointingHandCursor);
  fit_->setStyleSheet(QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,0.08);border:none;border-radius:4px;padding:0 10px;"
      "font-size:13px;}QPushButton:hover{background:rgba(255,255,255,0.14);}"));
  connect(fit_, &QPushButton::clicked, this, &GprPreviewToolbar::fitRequested);
  row_->addWidget(fit_);
  row_->addWidget(barSeparator(this));
  row_->addWidget(new PersonGlyph(this));
  total_ = barText(QString(), QStringLiteral("gprFaceCountText"), this);
  row_->addWidget(total_);
  row_->setSpacing(8);
  unnamed_ = barText(QString(), QStringLiteral("gprUnnamedCountText"), this);
  row_->addWidget(unnamed_);
  // The slot is the index just after the unnamed count. Everything added from here on lies to its
  // right, so the index stays right; a widget put in before this line would move it along
  // correctly, one inserted to its left later would not.
  add_face_at_ = row_->count();
  // The stretch takes the spare width, which keeps the counts and the toggle at the left and the
  // rest at the right.
  row_->addStretch(1);
  lines_label_ = barText(QStringLiteral("排连线"), QStringLiteral("gprRowLinesLabel"), this);
  row_->addWidget(lines_label_);
  lines_switch_ = new SettingsDialogSwitch(this);
  lines_switch_->setObjectName(QStringLiteral("gprRowLinesSwitch"));
  connect(lines_switch_, &SettingsDialogSwitch::clicked, this, [this](bool on) { emit rowLinesToggled(on); });
  row_->addWidget(lines_switch_);
  recycle_link_ = barLink(QStringLiteral("gprRecycleLink"), QColor(255, 255, 255, 200), true, this);
  connect(recycle_link_, &QPushButton::clicked, this, &GprPreviewToolbar::recycleRequested);
  row_->addWidget(recycle_link_);
  recycle_separator_ = barSeparator(this);
  row_->addWidget(recycle_separator_);
  rows_ = barText(QString(), QStringLiteral("gprRowCountText"), this);
  row_->addWidget(rows_);
  remedy_ = barLink(QStringLiteral("gprRemedyRowsLink"), theme::kAccentGreen, false, this);
  remedy_->setText(QStringLiteral("修正"));
  connect(remedy_, &QPushButton::clicked, this, &GprPreviewToolbar::remedyRequested);
  row_->addWidget(remedy_);
  setCounts(0, 0);
  setRowLines(false, false);
  setRecycledCount(0);
  setRowCount(std::nullopt, false);
}

// The text is compared as well as the scale because last_scale_ starts at 1 while the label reads
// a dash: a first call with 1 must still write "100%". From 1.25, a call with 1.25005 returns
// false. From 1, a call with 1.004 returns true and stores the new scale, though the label still
// rounds to "100%".
bool GprPreviewToolbar::setZoom(double scale) {
  const QString text = QString::number(int(std::lround(scale * 100))) + QLatin1Char('%');
  if (std::abs(scale - last_scale_) < 1e-4 && zoom_->text() == text) return false;
  last_scale_ = scale;
  zoom_->setText(text);
  return true;
}

void GprPreviewToolbar::setCounts(int faces, int unnamed) {
  total_->setText(QStringLiteral("共 %1 人，").arg(faces));
  unnamed_->setText(QStringLiteral("%1 人无姓名").arg(unnamed));
  unnamed_->setStyleSheet(unnamed > 0 ? QStringLiteral("color: #FF5A5A;") : QStringLiteral("color: rgba(255,255,255,128);"));
}

QString GprPreviewToolbar::countText() const { return total_->text() + unnamed_->text(); }

// The switch takes [on] even while hidden, so it is already in the right position when it is
// offered again.
void GprPreviewToolbar::setRowLines(bool offered, bool on) {
  lines_label_->setVisible(offered);
  lines_switch_->setVisible(offered);
  lines_switch_->setChecked(on);
}

void GprPreviewToolbar::setRecycledCount(int count) {
  recycle_link_->setText(QStringLiteral("%1 个人脸被删除").arg(count));
  recycle_link_->setVisible(count > 0);
  recycle_separator_->setVisible(count > 0);
}

// Without a count the old text stays in the hidden label, and the link is hidden too, whatever
// [remedy] says.
void GprPreviewToolbar::setRowCount(std::optional<int> rows, bool remedy) {
  rows_->setVisible(rows.has_value());
  if (rows) rows_->setText(QStringLiteral("共 %1 排").arg(*rows));
  remedy_->setVisible(rows.has_value() && remedy);
}

// The bar becomes the toggle's parent and so owns it. [toggle] must not be null. A second call
// would put its widget to the left of the first, as the index does not move.
void GprPreviewToolbar::setAddFaceToggle(QWidget* toggle) {
  toggle->setParent(this);
  row_->insertWidget(add_face_at_, toggle);
}

}  // namespace zv

#include "moc_gpr_preview_toolbar.cpp"
