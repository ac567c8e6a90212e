// Square person avatars: one image file with cover fit (a faint placeholder
// with a person glyph when the path is empty or the file unreadable), and the
// 3 x 3 mosaic of them on the card of a clustered project.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

class FadeInImageWidget;

class CoverAvatarImage : public QWidget {
  Q_OBJECT
 public:
  CoverAvatarImage(const QString& path, double size, double cornerRadius = 0, QWidget* parent = nullptr);
  // Whether the placeholder is shown (no path, or a file that did not load).
  bool showsPlaceholder() const;
  // The image has loaded and finished fading in.
  bool fadedIn() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  FadeInImageWidget* image_ = nullptr;
};

class ProjectCardFaceAvatarGrid : public QWidget {
  Q_OBJECT
 public:
  // Cell k (row-major, 0..8) shows path k when present; paths past the
  // ninth are not shown.
  ProjectCardFaceAvatarGrid(const QList<std::optional<QString>>& paths, double width, QWidget* parent = nullptr);
  // The avatar of cell k, or null for an empty cell.
  CoverAvatarImage* cell(int k) const { return cells_.value(k); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<CoverAvatarImage*> cells_;  // 9 entries, null for empty cells
};

}  // namespace zv
