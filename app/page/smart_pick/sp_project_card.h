// The cards of the smart-pick project pane: the create card, and one card
// per project with its two-photo cover, name, photo and normal counts and
// age.
#pragma once

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "data/smart_pick/smart_pick_records.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

namespace zv {

// 200 by 175.5 nominal: a 112.5 cover over a 63 text strip.
inline constexpr QSize kSpCardSize(200, 176);

class SpCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  explicit SpCreateProjectCard(std::function<void()> onCreate, QWidget* parent = nullptr);
};

// The cover: nothing to show, one photo over the whole, or two halves with
// "共N张" over the right one from three photos on. Decoded off the
// interface thread; a photo that cannot be decoded shows its placeholder.
class SpProjectCover : public QWidget {
  Q_OBJECT
 public:
  SpProjectCover(QStringList paths, int totalCount, QWidget* parent = nullptr);
  // How many halves show a photo slot (0, 1 for the whole cover, or 2).
  int slotCount() const { return slots_; }
  QString countText() const;

 private:
  int slots_ = 0;
};

// Adds the two-photo cover and the photo and normal counts.
class SpProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  SpProjectCard(SpProject project, QStringList coverPaths, ProjectCardActions actions, QWidget* parent = nullptr);
  const SpProject& project() const { return project_; }
  SpProjectCover* cover() const { return cover_; }
  // True when this card already shows [project] with [coverPaths].
  bool shows(const SpProject& project, const QStringList& coverPaths) const;

 private:
  SpProject project_;
  QStringList cover_paths_;
  SpProjectCover* cover_;
};

}  // namespace zv
