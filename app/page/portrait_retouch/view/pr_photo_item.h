// One tile of the photo strip with its marks and menu, the hold-to-compare
// button and the effect-mode bar of the strip's toolbar.
#pragma once

#include <QWidget>

#include <functional>

#include "data/portrait_retouch/pr_project.h"

class QMenu;

namespace zv {

// A photo tile's side, in pixels; the list finds tiles by it.
inline constexpr int kPhotoTileSize = 80;

class AppFlyoutController;
class ProgressRing;

class PrPhotoItem : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    PrImage photo;
    int index = 0;
    int position = 0;
    bool isEdited = false;
    QColor border;  // invalid: none
    bool isRegenerating = false;
    bool busy = false;
    int selectedCount = 1;
    bool highlighted = false;
    std::function<void(Qt::KeyboardModifiers)> onTap;
    std::function<void(int index)> onDelete;

    // What the tile draws and does; the actions are not compared.
    bool sameLook(const Inputs& o) const {
      return photo == o.photo && index == o.index && position == o.position && isEdited == o.isEdited &&
             border == o.border && isRegenerating == o.isRegenerating && busy == o.busy &&
             selectedCount == o.selectedCount && highlighted == o.highlighted;
    }
  };
  PrPhotoItem(Inputs inputs, QWidget* thumbnail, QWidget* parent = nullptr);
  const Inputs& inputs() const { return in_; }
  // The strip keeps its tiles across changes: new inputs repaint the marks
  // only when something drawn changed.
  void setInputs(Inputs inputs);
  // Takes `thumbnail` in place of the one shown (deleted).
  void setThumbnail(QWidget* thumbnail);
  QWidget* thumbnail() const { return thumbnail_; }
  // The context menu at `globalPos` (none while busy).
  QMenu* showContextMenu(const QPoint& globalPos);
  // "确定要删除 " + what goes + " 吗？删除后无法撤销。"
  QString deleteQuestion() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeThumbnail(QWidget* thumbnail);
  void applyLook();

  Inputs in_;
  AppFlyoutController* menu_;
  QWidget* thumbnail_ = nullptr;
  QWidget* marks_ = nullptr;
  ProgressRing* ring_ = nullptr;
};

// Pressed and held, the preview shows the original photo: "pr_show_original"
// true on press, false on release and when the pointer leaves.
class PrShowOriginalButton : public QWidget {
  Q_OBJECT
 public:
  explicit PrShowOriginalButton(QWidget* parent = nullptr);
  void setDisabledLook(bool disabled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void emitShow(bool value);
  bool disabled_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
};

// "全效果" (always the active one) and "实时调色" (not available yet).
class PrEffectModeBar : public QWidget {
  Q_OBJECT
 public:
  explicit PrEffectModeBar(std::function<void()> onRealtimeSelected, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_realtime_;
};

}  // namespace zv
