// The scene tabs over a person's photos: "全部" and one chip per scene
// holding some of the person's photos, each with its photo count; the chips
// wrap onto further lines.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

#include <functional>

namespace zv::fc {

// Lays its items out left to right and wraps them, [spacing] apart both ways.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent, int spacing);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
};

struct SceneTab {
  int index = 0;
  QString label;
  int count = 0;
};

class FcSceneTabChip : public QWidget {
  Q_OBJECT
 public:
  FcSceneTabChip(const SceneTab& tab, bool selected, std::function<void(int)> onClick, QWidget* parent = nullptr);
  const SceneTab& tab() const { return tab_; }
  bool selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SceneTab tab_;
  bool selected_;
  std::function<void(int)> on_click_;
};

// The chips of [tabs], [current] selected; a click passes the chip's index.
QWidget* buildSceneTabsRow(const QList<SceneTab>& tabs, int current, std::function<void(int)> onClick);

}  // namespace zv::fc
