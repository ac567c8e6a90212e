// The cards of the roster project grid: the create card, and one card per
// project with its 16:9 cover, name, face and person-photo counts and date.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

namespace zv {

// The nominal card: 200 wide and 174.5 high, 62 of it the text strip.
inline constexpr QSize kGprCardSize(200, 175);
double gprCardTotalHeight();

class GprCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  explicit GprCreateProjectCard(std::function<void()> onCreate, QWidget* parent = nullptr);
};

// Adds the cover photo, and the face and person-photo counts.
class GprProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  GprProjectCard(GprProject project, std::optional<QString> coverPath, ProjectCardActions actions,
                 QWidget* parent = nullptr);
  const GprProject& project() const { return project_; }
  bool showsCover() const { return cover_path_.has_value(); }

 private:
  GprProject project_;
  std::optional<QString> cover_path_;
};

}  // namespace zv
