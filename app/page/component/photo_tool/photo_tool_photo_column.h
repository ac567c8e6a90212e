// The 100-pixel photo column at the left of a photo tool's project page: a
// scrolling list of thumbs, a line, and the "＋" button under it. The page
// makes the thumbs; the column lays them out again only when the photos
// themselves change, not their state.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zv {

struct PhotoToolPhotoColumnLook {
  QString listName;  // object names, for the tests
  QString addName;
  QString dividerColor;
  // The list paints nothing of its own over the page.
  bool transparentList = false;
};

class PhotoToolPhotoColumn {
 public:
  PhotoToolPhotoColumn(const PhotoToolPhotoColumnLook& look, QWidget* parent);

  QWidget* widget() const { return column_; }
  QScrollArea* list() const { return list_; }
  QPushButton* addButton() const { return add_; }
  const QList<QWidget*>& thumbs() const { return thumbs_; }

  // The thumbs of [images] (records with an id and a path), made again as
  // [Thumb]s named <namePrefix><id> when the photos differ from those
  // shown; a click on one selects it, its button removes it.
  template <class Thumb, class Images>
  QList<Thumb*> showPhotos(const Images& images, const QString& namePrefix, const std::function<void(int)>& select,
                           const std::function<void(int)>& remove) {
    QList<qint64> ids;
    for (const auto& m : images) ids << m.id;
    if (ids != ids_) {
      clear();
      for (int i = 0; i < images.size(); ++i) {
        auto* thumb = new Thumb(
            images[i].path, [select, i] { select(i); }, [remove, i] { remove(i); }, listWidget());
        thumb->setObjectName(namePrefix + QString::number(images[i].id));
        add(thumb);
      }
      ids_ = ids;
    }
    QList<Thumb*> thumbs;
    for (QWidget* w : thumbs_) thumbs << static_cast<Thumb*>(w);
    return thumbs;
  }
  // The same for [list]'s images(), a click selecting through its
  // selectImage(i) and the button removing through removeImage(i); the thumb
  // at [current] is marked, and all are [removable] or none.
  template <class Thumb, class List>
  QList<Thumb*> showListPhotos(List* list, const QString& namePrefix, int current, bool removable) {
    const QList<Thumb*> thumbs = showPhotos<Thumb>(
        list->images(), namePrefix, [list](int i) { list->selectImage(i); }, [list](int i) { list->removeImage(i); });
    for (int i = 0; i < thumbs.size(); ++i) {
      thumbs[i]->setCurrent(i == current);
      thumbs[i]->setRemovable(removable);
    }
    return thumbs;
  }

 private:
  QWidget* listWidget() const;
  void clear();
  void add(QWidget* thumb);

  QWidget* column_;
  QScrollArea* list_;
  QVBoxLayout* items_;
  QPushButton* add_;
  QList<QWidget*> thumbs_;
  QList<qint64> ids_;
};

// The work page of a tool's body, added to [body] after its other pages: a
// row that starts with the photo column of [look] and a line in its
// divider colour; the tool adds the rest of the row.
struct PhotoToolWorkPage {
  QWidget* page = nullptr;
  QHBoxLayout* row = nullptr;
  std::unique_ptr<PhotoToolPhotoColumn> photos;
};
PhotoToolWorkPage addPhotoToolWorkPage(QStackedWidget* body, const PhotoToolPhotoColumnLook& look);

}  // namespace zv
