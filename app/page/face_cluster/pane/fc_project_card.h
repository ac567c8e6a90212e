// The cards of the project grid: the create card and one card per project
// (cover, "已分片" badge, name, counts and creation date).
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QList>
#include <QWidget>

class QMenu;

#include <functional>
#include <optional>

namespace zv::fc {

class FcCreateProjectCard : public QWidget {
  Q_OBJECT
 public:
  FcCreateProjectCard(QSize size, std::function<void()> onCreate, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_create_;
};

// The cover is the person mosaic for a clustered project with avatars,
// else the first photos, else a placeholder.
struct FcProjectCardCover {
  QList<std::optional<QString>> avatarPaths;
  QList<QString> photoPaths;
};

class FcProjectCard : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> open;
    std::function<void()> rename;
    std::function<void()> remove;  // after the confirmation
  };
  FcProjectCard(QSize size, Project project, const FcProjectCardCover& cover, Actions actions,
                QWidget* parent = nullptr);
  const Project& project() const { return project_; }
  // The card's menu at [globalPos]: "重命名" and "删除".
  QMenu* openMenu(const QPoint& globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Project project_;
  QList<QImage> photos_;
  Actions actions_;
};

}  // namespace zv::fc
