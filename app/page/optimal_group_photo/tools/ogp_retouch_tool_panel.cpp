/*
 * Builds the vertical tool strip and paints its buttons. The panel creates the buttons and rules
 * in display order, and a click on a button passes its tool to the selection handler. That click
 * does not move the highlight: it follows setCurrentTool, which the owner calls once the choice
 * holds. Showing or hiding the AI tool leaves its button in the list, so the order of the list
 * stays fixed for the panel's lifetime.
 */
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "iconfont/icon_font.h"

namespace zv::ogp {

namespace {

constexpr int kToolStripWidth = 45;
constexpr int kToolButtonHeight = 46;

struct ToolLook {
  IconNames icon;
  double size;
};

// Blur takes the look after the switch. The AI tool would get the same one, but its button paints
// a text mark and returns before it asks for a look.
ToolLook toolLookFor(OgpRetouchTool tool) {
  switch (tool) {
    case OgpRetouchTool::select:
      return {IconNames::renlianguanli, 23};
    case OgpRetouchTool::cloneStamp:
      return {IconNames::tuzhangshenpi, 22};
    case OgpRetouchTool::eraser:
      return {IconNames::xiangpica, 19};
    case OgpRetouchTool::blur:
    case OgpRetouchTool::aiInpaint:
      break;
  }
  return {IconNames::mohu, 21};
}

// Returned without a parent; adding it to the panel's column makes the panel its owner.
QWidget* toolStripRule() {
  auto* rule = new QWidget;
  rule->setAttribute(Qt::WA_StyledBackground);
  rule->setStyleSheet(QStringLiteral("background:black;"));
  rule->setFixedHeight(1);
  return rule;
}

}  // namespace

QString ogpRetouchToolText(OgpRetouchTool tool) {
  // Indexed by the enum's value, so the names must stay in the enum's order and a new tool needs a
  // name here.
  static const char* const names[] = {"select", "cloneStamp", "eraser", "blur", "aiInpaint"};
  return QStringLiteral("OgpRetouchTool.") + QLatin1String(names[int(tool)]);
}

QString ogpRetouchToolLabel(OgpRetouchTool tool) {
  switch (tool) {
    case OgpRetouchTool::select:
      return QStringLiteral("换脸");
    case OgpRetouchTool::cloneStamp:
      return QStringLiteral("仿制图章");
    case OgpRetouchTool::eraser:
      return QStringLiteral("橡皮擦");
    case OgpRetouchTool::blur:
      return QStringLiteral("模糊");
    case OgpRetouchTool::aiInpaint:
      break;
  }
  return QStringLiteral("AI重绘");
}

OgpRetouchToolButton::OgpRetouchToolButton(OgpRetouchTool tool, QWidget* parent) : HoverRepaint(parent), tool_(tool) {
  // Keeps the part after the dot, so the clone stamp's button is named ogpToolButton_cloneStamp.
  setObjectName(QStringLiteral("ogpToolButton_") + ogpRetouchToolText(tool).section(QLatin1Char('.'), 1));
  setFixedSize(kToolStripWidth, kToolButtonHeight);
  setToolTip(ogpRetouchToolLabel(tool));
  setCursor(Qt::PointingHandCursor);
}

void OgpRetouchToolButton::setCurrent(bool current) {
  // setCurrentTool calls this on each button; the check limits repaints to those whose mark
  // changes.
  if (current_ == current) return;
  current_ = current;
  update();
}

void OgpRetouchToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // White at 16% for current and hovered, 12% for current, 6% for hovered. At 0 nothing is filled
  // and the panel's own ground shows through.
  const double ground = isHovered() ? (current_ ? 0.16 : 0.06) : (current_ ? 0.12 : 0.0);
  if (ground > 0) p.fillRect(rect(), theme::white(ground));
  if (tool_ == OgpRetouchTool::aiInpaint) {
    // The "Ai" mark keeps its gradient whatever the state.
    QFont f = theme::font(16, 500);
    QPainterPath text;
    const QFontMetricsF m(f);
    const QString mark = QStringLiteral("Ai");
    // Text is placed by its baseline. With height 46, ascent 15 and descent 5 the baseline is at
    // 28, so the text spans 13 to 33 with 13 pixels free on both sides.
    const QPointF origin((width() - m.horizontalAdvance(mark)) / 2, (height() + m.ascent() - m.descent()) / 2);
    text.addText(origin, f, mark);
    QLinearGradient g(text.boundingRect().topLeft(), text.boundingRect().bottomRight());
    g.setColorAt(0, QColor(0x8B, 0x5C, 0xF6));
    g.setColorAt(0.5, QColor(0xEC, 0x48, 0x99));
    g.setColorAt(1, QColor(0x22, 0xD3, 0xEE));
    p.fillPath(text, g);
    return;
  }
  const ToolLook look = toolLookFor(tool_);
  const QString colour = current_ || isHovered() ? QStringLiteral("#FFFFFF") : QStringLiteral("#888888");
  const QPixmap icon = IconFont::pixmap(look.icon, colour, look.size, devicePixelRatioF());
  // The pixmap's size is in device pixels: 46 of them at a ratio of 2 are 23 logical ones, the
  // unit the centring needs.
  const QSizeF logical = QSizeF(icon.size()) / icon.devicePixelRatio();
  p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), icon);
}

OgpRetouchToolPanel::OgpRetouchToolPanel(OgpRetouchTool current, std::function<void(OgpRetouchTool)> onSelect,
                                         bool aiInpaintShown, QWidget* parent)
    : QWidget(parent), on_select_(std::move(onSelect)) {
  setObjectName(QStringLiteral("ogpRetouchToolPanel"));
  setFixedWidth(kToolStripWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto add = [this, column](OgpRetouchTool tool) {
    auto* button = new OgpRetouchToolButton(tool, this);
    connect(button, &QAbstractButton::clicked, this, [this, tool] {
      if (on_select_) on_select_(tool);
    });
    buttons_ << button;
    column->addWidget(button);
  };
  add(OgpRetouchTool::select);
  first_rule_ = toolStripRule();
  column->addWidget(first_rule_);
  add(OgpRetouchTool::cloneStamp);
  add(OgpRetouchTool::eraser);
  add(OgpRetouchTool::blur);
  ai_rule_ = toolStripRule();
  column->addWidget(ai_rule_);
  // Must stay the last button added, because setAiInpaintShown finds it by that position.
  add(OgpRetouchTool::aiInpaint);
  column->addStretch(1);
  setCurrentTool(current);
  setAiInpaintShown(aiInpaintShown);
}

void OgpRetouchToolPanel::setCurrentTool(OgpRetouchTool tool) {
  for (OgpRetouchToolButton* button : buttons_) button->setCurrent(button->tool() == tool);
}

void OgpRetouchToolPanel::setAiInpaintShown(bool shown) {
  ai_rule_->setVisible(shown);
  buttons_.last()->setVisible(shown);
}

QList<OgpRetouchToolButton*> OgpRetouchToolPanel::visibleButtons() const {
  QList<OgpRetouchToolButton*> out;
  // isHidden tells whether the button itself was hidden, so the list is right even while the
  // window is not on screen, when isVisible would be false.
  for (OgpRetouchToolButton* button : buttons_)
    if (!button->isHidden()) out << button;
  return out;
}

int OgpRetouchToolPanel::visibleRuleCount() const { return (first_rule_->isHidden() ? 0 : 1) + (ai_rule_->isHidden() ? 0 : 1); }

void OgpRetouchToolPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x1C, 0x1C, 0x1E));
}

}  // namespace zv::ogp

#include "moc_ogp_retouch_tool_panel.cpp"
