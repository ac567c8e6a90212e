// The first card of a project grid, which asks for a new project: a plus
// over "创建项目" on a faint rounded fill that brightens under the mouse.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace zv {

class ProjectCreateCard : public QWidget {
  Q_OBJECT
 public:
  // [cornerRadius] in pixels; [onCreate] runs on a left click released
  // over the card.
  ProjectCreateCard(const QString& objectName, QSize size, double cornerRadius, std::function<void()> onCreate,
                    QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double corner_radius_;
  std::function<void()> on_create_;
};

}  // namespace zv
