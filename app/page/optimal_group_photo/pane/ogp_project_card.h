// The cards of the group-photo project grid: the create card and one card
// per project (a 3 by 2 cover of photos or person avatars with a "+N"
// badge on the sixth cell, the name, the counts and the age).
#pragma once

#include "data/optimal_group_photo/ogp_records.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv::ogp {

// Sizes scale with the card's width over its nominal 200.
class OgpCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  OgpCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What the cover of a card shows, read from the project list.
struct OgpCardCover {
  bool loaded = false;  // the list holds this project's covers, even when empty
  // Photo files, or avatar files of a clustered project (none: no avatar).
  QList<std::optional<QString>> cells;
};

// The number on the sixth cell: "+" and the count past six, empty up to six.
QString ogpCoverOverflowText(qint64 count);

class OgpProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  OgpProjectCard(QSize size, OgpProject project, const OgpCardCover& cover, ProjectCardActions actions,
                 QWidget* parent = nullptr);
  const OgpProject& project() const { return project_; }
  bool showsPlaceholder() const { return placeholder_; }
  // The badge text on the sixth cell, empty when there is none.
  QString overflowText() const { return overflow_; }

 private:
  OgpProject project_;
  bool placeholder_ = true;
  QString overflow_;
};

}  // namespace zv::ogp
