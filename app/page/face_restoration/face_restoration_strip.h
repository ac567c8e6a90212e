// The face-restoration page's photo strip: 80 × 80 thumbnails decoded at a
// width of 400 on a worker, the selected one framed green, a remove button
// on the hovered one while removing is allowed, and a plus button under
// the list.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class FaceRestorationThumb;

class FaceRestorationStrip : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(int)> select;
    std::function<void(int)> remove;
    std::function<void()> add;
  };
  explicit FaceRestorationStrip(Actions actions, QWidget* parent = nullptr);

  void setPhotos(const QStringList& photos, int selected, bool removable, bool addEnabled);
  int count() const;
  FaceRestorationThumb* thumb(int index) const;
  QPushButton* addButton() const { return add_; }

 private:
  Actions actions_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* list_layout_;
  QPushButton* add_;
  QList<FaceRestorationThumb*> thumbs_;
};

class FaceRestorationThumb : public QWidget {
  Q_OBJECT
 public:
  FaceRestorationThumb(const QString& path, std::function<void()> onSelect, std::function<void()> onRemove,
                       QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setRemovable(bool removable);
  bool selected() const { return selected_; }
  QPushButton* removeButton() const { return remove_; }
  bool pictureReady() const;
  // Its file could not be read: the tile says so, with the file's name.
  bool unreadable() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void syncRemove();

  class CachedPhotoSlot* picture_;
  std::function<void()> on_select_;
  QString file_name_;
  QPushButton* remove_;
  bool selected_ = false;
  bool removable_ = true;
  bool hovered_ = false;
};

}  // namespace zv
