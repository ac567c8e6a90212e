// One donor face in the face flyout's grid: a 92-pixel avatar cut from its
// photo, framed white under the pointer and green when it is the face the
// replacement uses, with the photo's file name below on request. Hovering
// shows a large preview of the face; the secondary button offers to show
// the photo in the file manager.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

class QLabel;

namespace zv {
class AppFlyoutController;
class FaceBoxAvatarWidget;
}  // namespace zv

namespace zv::ogp {

class OgpReplacementFacePickTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 92;
  static constexpr int kHoverPreviewSide = 280;
  static constexpr int kHoverPreviewMs = 30000;

  OgpReplacementFacePickTile(OgpFaceModel candidate, std::optional<qint64> selectedSourceFaceId,
                             std::function<void()> onTap, bool showFileName, QWidget* parent = nullptr);
  ~OgpReplacementFacePickTile() override;

  void setSelectedSourceFaceId(std::optional<qint64> id);
  const OgpFaceModel& candidate() const { return candidate_; }
  bool isSelected() const { return selected_; }
  bool isHovered() const { return hovered_; }
  // The colour of the frame drawn now, none without one.
  std::optional<QColor> frameColor() const;
  QWidget* hoverPreview() const { return hover_preview_; }
  QWidget* openMenu() const;

  // The last segment of a path split at slashes and backslashes.
  static QString fileNameOf(const QString& path);
  // The photo shown in the file manager: its source path, else its path;
  // none without either.
  static std::optional<QString> revealPathOf(const OgpFaceModel& candidate);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void showHoverPreview();
  void hideHoverPreview();
  void openContextMenu(const QPoint& globalPos);

  OgpFaceModel candidate_;
  std::function<void()> on_tap_;
  bool selected_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  QWidget* frame_ = nullptr;
  QPointer<QWidget> hover_preview_;
  AppFlyoutController* menu_ = nullptr;
};

}  // namespace zv::ogp
