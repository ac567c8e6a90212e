// The cards of the project grid: the create card and one card per project
// (cover, "已分片" badge, name, counts and creation date).
#pragma once

#include "data/face_cluster/fc_records.h"
#include "page/component/project_pane/project_card.h"
#include "page/component/project_pane/project_card_menu.h"
#include "page/component/project_pane/project_create_card.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv::fc {

// A dashed outline around a plus.
class FcCreateProjectCard : public ProjectCreateCard {
  Q_OBJECT
 public:
  FcCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The preview material of one project as the project list has loaded it.
struct FcProjectCardCover {
  // The list controller has this project's preview data (faces for a
  // clustered project, photos otherwise), even when it is empty.
  bool loaded = false;
  int faceCount = 0;
  QList<std::optional<QString>> avatarPaths;
  QList<QString> photoPaths;
};

// A project card: a 3 by 3 preview (the first photos, or the persons'
// avatars once clustered, else a placeholder), the "已分片" badge, the name,
// the photo and person counts and the age. Every inner size scales with
// the card's width over its nominal 200.
class FcProjectCard : public ProjectCard {
  Q_OBJECT
 public:
  using Actions = ProjectCardActions;
  FcProjectCard(QSize size, Project project, const FcProjectCardCover& cover, Actions actions,
                QWidget* parent = nullptr);
  const Project& project() const { return project_; }
  // What the preview shows.
  enum class Preview { placeholder, photos, avatars };
  Preview preview() const { return preview_; }

 private:
  Project project_;
  Preview preview_ = Preview::placeholder;
};

}  // namespace zv::fc
