// The jigsaw dialog's photo column: "共  N 张", one 98-pixel tile per photo
// (selected in the accent colour; replace and delete under the pointer),
// tiles reordered by dragging them, and "添加" while idle.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include <functional>

#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "page/component/common/hover_repaint.h"

class QLabel;
class QPushButton;

namespace zv::jigsaw {

class JigsawPictureCache;

class JigsawPhotoTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  JigsawPhotoTile(int index, const QString& path, JigsawPictureCache* pictures, QWidget* parent = nullptr);
  int index() const { return index_; }
  void setSelected(bool selected);
  QPushButton* replaceButton() const { return replace_; }
  QPushButton* removeButton() const { return remove_; }
  // Its thumbnail could not be read: the tile says so, with the file's name.
  bool unreadable() const;

 signals:
  void clicked();
  void dragMoved(QPoint globalPos);
  void dropped(QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hoverChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int index_;
  QString path_;
  JigsawPictureCache* pictures_;
  QPushButton* replace_;
  QPushButton* remove_;
  bool selected_ = false, dragging_ = false;
  QPoint pressAt_;
};

class JigsawPhotoList : public QWidget {
  Q_OBJECT
 public:
  JigsawPhotoList(JigsawToolController* controller, JigsawPictureCache* pictures,
                  std::function<QStringList(QWidget*)> pickImages, std::function<QString(QWidget*)> pickImage,
                  QWidget* parent = nullptr);
  void sync();
  QList<JigsawPhotoTile*> tiles() const { return tiles_; }
  QLabel* countLabel() const { return count_; }
  QPushButton* addButton() const { return add_; }
  // The list position a tile dropped at a global point goes to, counted
  // before the tile is taken out.
  int dropIndexAt(QPoint globalPos) const;
  // Reads picked files before they join (the dialog's intake); [use] gets
  // those the decoders take. Unset: they join as picked.
  std::function<void(const QStringList& picked, std::function<void(const QStringList&)> use)> screen;

 private:
  void rebuild();
  QPointer<JigsawToolController> c_;
  JigsawPictureCache* pictures_;
  std::function<QStringList(QWidget*)> pickImages_;
  std::function<QString(QWidget*)> pickImage_;
  QLabel* count_;
  QScrollArea* scroll_;
  QWidget* column_ = nullptr;
  QPushButton* add_;
  QStringList shown_;
  QList<JigsawPhotoTile*> tiles_;
  int dropMarker_ = -1;
};

}  // namespace zv::jigsaw
