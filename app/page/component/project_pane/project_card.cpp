/*
 * Assembles a project card from two halves: a fixed-size shell whose container handles opening and
 * the menu, and a column body with a cover above a text strip. A subclass builds its body first
 * and hands it to setBody; openMenu works only after that, since container_ is null until then. In
 * the body, addStrip has to come before addDetailRow, which appends to the column that addStrip
 * stored.
 */
#include "page/component/project_pane/project_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/container_with_more.h"

namespace zv {

ProjectCard::ProjectCard(const QString& objectName, QSize size, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setFixedSize(size);
}

void ProjectCard::setBody(QWidget* body, std::function<void()> open, const QList<MenuEntry>& menu) {
  container_ = new ContainerWithMore(body, std::move(open), menu, this);
  // In place at once, before the card is first laid out.
  container_->setGeometry(rect());
  auto* layout = columnLayout(this, {0, 0, 0, 0});
  layout->addWidget(container_);
}

QMenu* ProjectCard::openMenu(const QPoint& globalPos) {
  container_->openMenuAt(globalPos);
  return container_->menu();
}

ProjectCardBody::ProjectCardBody() {
  // Qt applies this to the child widgets too, so a click on the cover or a label is not stopped
  // there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  column_ = columnLayout(this, {0, 0, 0, 0}, 0);
}

void ProjectCardBody::addCover(QWidget* cover, int stretch) { column_->addWidget(cover, stretch); }

QVBoxLayout* ProjectCardBody::addStrip(const ProjectCardStrip& strip, const QString& name,
                                       const QString& nameObjectName, int cardWidth) {
  strip_ = new QWidget(this);
  if (strip.height > 0) strip_->setFixedHeight(strip.height);
  auto* text = columnLayout(strip_, strip.margins, strip.spacing);
  strip_column_ = text;
  auto* label = new QLabel(strip_);
  label->setObjectName(nameObjectName);
  label->setFont(theme::font(14, 600));
  label->setStyleSheet(QStringLiteral("color: white;"));
  // Worked out from the card's width because the strip has no layout yet: a card 200 wide with
  // side margins of 10 leaves 180 for the name.
  const int width = cardWidth - strip.margins.left() - strip.margins.right();
  label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, width));
  label->setToolTip(name);
  text->addWidget(label);
  // A strip of fixed height gets stretch 0; with height 0 it gets stretch 1 and shares the spare
  // height with the cover by their stretch factors.
  column_->addWidget(strip_, strip.height > 0 ? 0 : 1);
  return text;
}

void ProjectCardBody::addDetailRow(int spacing, const QList<QWidget*>& leading, QWidget* trailing) {
  auto* row = new QHBoxLayout;
  row->setSpacing(spacing);
  for (QWidget* w : leading) row->addWidget(w);
  // Takes up the spare width, which keeps the leading widgets packed at the left even when there
  // is no trailing one.
  row->addStretch();
  if (trailing) row->addWidget(trailing);
  strip_column_->addLayout(row);
}

QLabel* projectCardDetailLabel(const QString& text, const QString& objectName, int pointSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setFont(theme::font(pointSize));
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  return label;
}

}  // namespace zv

#include "moc_project_card.cpp"
