// The cards of the retouch project grid: the create card, and one card per
// project with its cover mosaic, name and creation date.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/portrait_retouch/pr_project.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

class QLabel;

namespace zv {

// A project card's side, in pixels; the pane lays its grid out by it.
inline constexpr int kProjectCardSize = 220;

class PrCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  explicit PrCreateProjectCard(std::function<void()> onCreate, QWidget* parent = nullptr);
};

// The cover: one, two or three cells of the first photos; "共N张" over the
// third when the project has more than three; a placeholder while the
// photos are not known or there are none.
class PrProjectCover : public QWidget {
  Q_OBJECT
 public:
  PrProjectCover(const PrProject& project, std::optional<QList<PrImage>> photos, QWidget* parent = nullptr);
  // Cells of the same photos are kept with their pictures; while the
  // placeholder shows they wait hidden, so covers that come back after a
  // refresh are not decoded again.
  void setPhotos(const PrProject& project, const std::optional<QList<PrImage>>& photos);
  bool showsPlaceholder() const { return placeholder_; }
  int cellCount() const { return placeholder_ ? 0 : int(cells_.size()); }
  // The overlay text on the third cell; empty without one.
  QString countText() const { return count_text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOutCells();

  QList<QWidget*> cells_;
  QStringList cell_paths_;
  bool placeholder_ = true;
  QLabel* count_ = nullptr;
  QString count_text_;
};

// Adds the cover mosaic and the creation date, both kept current.
class PrProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  using Actions = ProjectCardActions;
  PrProjectCard(PrProject project, std::optional<QList<PrImage>> photos, Actions actions, QWidget* parent = nullptr);
  const PrProject& project() const { return project_; }
  // The same project as it is now; its name and actions stay.
  void setContent(const PrProject& project, const std::optional<QList<PrImage>>& photos);
  PrProjectCover* cover() const { return cover_; }
  // The delete confirmation, as the menu's "删除" opens it.
  void confirmDelete();

 private:
  PrProject project_;
  Actions actions_;
  PrProjectCover* cover_;
  QLabel* date_;
};

}  // namespace zv
