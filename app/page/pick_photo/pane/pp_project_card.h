// The cards of the pick project grid: the create card, and one card per
// project with up to three cover photos, its name, creation date and the
// badge of its pick phase.
#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/pick_photo/pp_project.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

namespace zv {

inline constexpr QSize kPpCardSize(220, 222);
inline constexpr int kPpCardStripHeight = 65;

struct PpProjectCardActions {
  ProjectCardActions card;  // open, rename, delete
  std::function<void()> settings;       // none: no "项目设置" entry
  std::function<void()> markCompleted;  // offered while the phase is 2
};

class PpCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  explicit PpCreateProjectCard(std::function<void()> onCreate, QWidget* parent = nullptr);
};

// The cells of a cover for an area [width] × [height] holding [count]
// photos (only three are used), in area coordinates.
QList<QRect> ppCoverCells(int count, int width, int height);

// Adds the cover photos, the pick phase and the entries of the pick menu.
class PpProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  // [covers]: none while the project's photos are not read yet.
  PpProjectCard(PpProject project, std::optional<QList<PpImage>> covers, PpProjectCardActions actions,
                QWidget* parent = nullptr);
  const PpProject& project() const { return project_; }
  // The cover photos shown (0 with the placeholder).
  int coverCellCount() const { return cover_cells_; }
  QList<MenuEntry> menuEntries() const { return menu_; }

 private:
  PpProject project_;
  int cover_cells_ = 0;
  QList<MenuEntry> menu_;
};

}  // namespace zv
