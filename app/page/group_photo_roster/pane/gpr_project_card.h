// The cards of the roster project grid: the create card, and one card per
// project with its 16:9 cover, name, face and person-photo counts and date.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"
#include "page/component/project_pane/project_card_menu.h"

namespace zv {

class ContainerWithMore;

// The nominal card: 200 wide and 174.5 high, 62 of it the text strip.
inline constexpr QSize kGprCardSize(200, 175);
double gprCardTotalHeight();

class GprCreateProjectCard : public QWidget {
  Q_OBJECT
 public:
  explicit GprCreateProjectCard(std::function<void()> onCreate, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_create_;
};

class GprProjectCard : public QWidget {
  Q_OBJECT
 public:
  GprProjectCard(GprProject project, std::optional<QString> coverPath, ProjectCardActions actions,
                 QWidget* parent = nullptr);
  const GprProject& project() const { return project_; }
  ContainerWithMore* container() const { return container_; }
  bool showsCover() const { return cover_path_.has_value(); }

 private:
  GprProject project_;
  std::optional<QString> cover_path_;
  ContainerWithMore* container_;
};

}  // namespace zv
