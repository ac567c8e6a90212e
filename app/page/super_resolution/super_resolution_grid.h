// The super-resolution page's photos: square cells, eight a row 10 pixels
// apart, each photo cropped to fill (decoded at a width of 400 on a
// worker), growing to 103 % while hovered, with a remove button on the
// hovered cell while removing is allowed.
#pragma once

#include <QScrollArea>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPushButton;

namespace zv {

class CachedPhotoSlot;

class SuperResolutionCell : public QWidget {
  Q_OBJECT
 public:
  SuperResolutionCell(const QString& path, std::function<void()> onRemove, QWidget* parent = nullptr);
  void setRemovable(bool removable);
  QPushButton* removeButton() const { return remove_; }
  bool pictureReady() const;
  // Its file could not be read: the cell says so, with the file's name.
  bool unreadable() const;
  double zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void syncRemove();
  void animateTo(double zoom);

  CachedPhotoSlot* picture_;
  QString file_name_;
  QPushButton* remove_;
  QVariantAnimation grow_;
  double zoom_ = 1.0;
  bool hovered_ = false;
  bool removable_ = true;
};

class SuperResolutionGrid : public QScrollArea {
  Q_OBJECT
 public:
  explicit SuperResolutionGrid(std::function<void(int)> onRemove, QWidget* parent = nullptr);

  // Cells are kept while the list is the same, so nothing is decoded again.
  void setPhotos(const QStringList& photos, bool removable);
  int count() const { return int(cells_.size()); }
  SuperResolutionCell* cell(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCells();

  std::function<void(int)> on_remove_;
  QWidget* sheet_;
  QStringList photos_;
  QList<SuperResolutionCell*> cells_;
};

}  // namespace zv
