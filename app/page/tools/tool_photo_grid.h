// The photo grid of the compress and PDF tools: square cells of the photos
// cropped to fill, decoded on a worker, with a delete button (and for the
// PDF tool a preview button shown under the pointer); the compress tool's
// grid starts with an add cell.
#pragma once

#include <QScrollArea>
#include <QStringList>

#include <functional>

namespace zv {

struct ToolPhotoGridOptions {
  int columns = 8;
  int spacing = 6;
  bool addCell = false;       // cell 0 adds photos
  bool namesBelow = false;    // file name and delete under the picture
  bool hoverButtons = false;  // preview and delete appear under the pointer
  bool selectable = false;    // a click selects; the selected cell is framed
  bool replaceButton = false;  // the first hover button replaces the photo
};

class ToolPhotoGrid : public QScrollArea {
  Q_OBJECT
 public:
  ToolPhotoGrid(const ToolPhotoGridOptions& options, QWidget* parent = nullptr);

  // Rebuilds the cells when the list differs from the one shown.
  void setPhotos(const QStringList& photos);
  void setCellsEnabled(bool enabled);
  void setSelectedIndex(int index);
  int cellCount() const;

 signals:
  void addRequested();
  void removeRequested(int index);
  void previewRequested(const QString& path);
  void selectRequested(int index);
  void replaceRequested(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void layoutCells();

  ToolPhotoGridOptions options_;
  QStringList photos_;
  QWidget* canvas_;
  QList<QWidget*> cells_;
  bool enabled_ = true;
  int selected_ = -1;
};

}  // namespace zv
