// A project card of a project grid: its body (the cover and what it tells
// of the project) on a container that opens the project on a click and
// offers the card's menu behind its "更多" button. Each tool's card builds
// its own body; ProjectCardBody serves those built of widgets.
#pragma once

#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

#include "page/component/controls/menu_entry.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace zv {

class ContainerWithMore;

class ProjectCard : public QWidget {
  Q_OBJECT
 public:
  ContainerWithMore* container() const { return container_; }
  // The card's menu, opened with its top-left corner at [globalPos].
  QMenu* openMenu(const QPoint& globalPos);

 protected:
  ProjectCard(const QString& objectName, QSize size, QWidget* parent);
  // Puts [body], made without a parent, on the card's container; call once.
  void setBody(QWidget* body, std::function<void()> open, const QList<MenuEntry>& menu);

 private:
  ContainerWithMore* container_ = nullptr;
};

// The text strip under a card's cover.
struct ProjectCardStrip {
  int height = 0;  // 0: the strip takes what the cover leaves
  QMargins margins;
  int spacing = 2;
};

// A card body of widgets: a cover over a strip that starts with the
// project's name (white, elided to the strip, the whole name as tool tip).
// It lets the mouse through to the card's container.
class ProjectCardBody : public QWidget {
 public:
  ProjectCardBody();
  // [stretch] as QBoxLayout::addWidget takes it.
  void addCover(QWidget* cover, int stretch);
  // The strip with [name]; its column takes the details under the name.
  QVBoxLayout* addStrip(const ProjectCardStrip& strip, const QString& name, const QString& nameObjectName,
                        int cardWidth);
  QWidget* strip() const { return strip_; }
  // A row under the name, [spacing] apart: [leading] from the left, then
  // [trailing] (none: nothing) at the right. Made on strip(); after addStrip.
  void addDetailRow(int spacing, const QList<QWidget*>& leading, QWidget* trailing = nullptr);

 private:
  QVBoxLayout* column_;
  QWidget* strip_ = nullptr;
  QVBoxLayout* strip_column_ = nullptr;
};

// A detail of a card (its date, a count) in white at half opacity.
QLabel* projectCardDetailLabel(const QString& text, const QString& objectName, int pointSize, QWidget* parent);

}  // namespace zv
