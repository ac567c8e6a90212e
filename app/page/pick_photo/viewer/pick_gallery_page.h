// The full-window viewers of a pick: of all photos the grid shows, and of
// the picked photos. One photo at a time with zoom, steps by keys, chevrons
// and the thumbnail strip, marks by keys and controls, the remark dialog,
// and compare mode with two to four photos side by side.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "controller/pick_photo/local_photo.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class DialogRoute;
class PickCompareGrid;
class PickPhotoController;
class PickViewerCheck;
class PickViewerIconButton;
class PickViewerPhotoView;
class PickViewerStarFlagBar;
class PickViewerStrip;

enum class PickViewerKind { allPhotos, pickedPhotos };

class PickGalleryPage : public QWidget {
  Q_OBJECT
 public:
  PickGalleryPage(PickViewerKind kind, PickPhotoController* controller, int startIndex, DialogRoute* route,
                  QWidget* parent = nullptr);
  ~PickGalleryPage() override;

  PickViewerKind kind() const { return kind_; }
  // The viewer's list: taken anew at every use (see the constructor).
  QList<LocalPhotoPtr> photos() const;
  LocalPhotoPtr currentPhoto() const;
  int index() const { return index_; }
  double scale() const;
  bool thumbsShown() const { return thumbs_shown_; }
  const PickCompareSet& compareSet() const { return compare_; }

  void toNext();
  void toPrev();
  void zoom(bool in);
  void selectThumb(int index);
  void checkToCompare(LocalPhotoPtr photo);
  void toggleThumbs();
  // Pick check and Space: through the pick-phase question (all photos) or
  // the unpick question (picked photos).
  void pickControl(LocalPhotoPtr photo);
  void openRemarkDialog(LocalPhotoPtr photo);
  void closeViewer();

  // Parts, for tests and screenshots.
  QPushButton* prevButton() const { return prev_; }
  QPushButton* nextButton() const { return next_; }
  PickViewerIconButton* zoomInButton() const { return zoom_in_; }
  PickViewerIconButton* zoomOutButton() const { return zoom_out_; }
  QLabel* counterLabel() const { return counter_; }
  QLabel* compareTitle() const { return compare_title_; }
  QLabel* helpIcon() const { return help_; }
  PickViewerPhotoView* photoView() const { return photo_view_; }
  PickViewerStrip* strip() const { return strip_; }
  PickCompareGrid* compareGrid() const { return compare_grid_; }
  PickViewerCheck* checkControl() const { return check_; }
  PickViewerStarFlagBar* starFlagBar() const { return star_bar_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  // Only the zoom buttons follow the scale (every frame of a zoom).
  void refreshZoomButtons();
  void placeChevrons();
  void unpickFlow(LocalPhotoPtr photo);
  void starsFor(LocalPhotoPtr photo, int stars);
  void flagFor(LocalPhotoPtr photo, int flag);
  int decodeWidth() const { return 2000; }
  bool starMode() const;

  PickViewerKind kind_;
  QPointer<PickPhotoController> controller_;
  DialogRoute* route_;
  std::optional<QList<LocalPhotoPtr>> snapshot_;  // a filtered list of the moment
  int index_ = 0;
  bool thumbs_shown_ = true;
  bool closed_ = false;
  PickCompareSet compare_;

  QWidget* title_row_;
  QWidget* drag_;
  QWidget* normal_header_;
  QWidget* compare_header_;
  QLabel* counter_;
  QLabel* name_;
  QLabel* compare_title_;
  QLabel* help_;
  PickViewerIconButton* remark_;
  PickViewerIconButton* title_zoom_out_;
  PickViewerIconButton* title_zoom_in_;
  PickViewerCheck* check_;
  PickViewerStarFlagBar* star_bar_;
  QStackedWidget* main_;
  QWidget* photo_page_;
  PickViewerPhotoView* photo_view_;
  QWidget* empty_ring_;
  PickCompareGrid* compare_grid_;
  QPushButton* prev_;
  QPushButton* next_;
  PickViewerStrip* strip_;
  QPushButton* thumbs_button_;
  PickViewerIconButton* zoom_out_;
  PickViewerIconButton* zoom_in_;
};

// Pushes a viewer over the whole window of `context`; the start index is
// the photo's place in the list the grid shows.
void openPickGallery(QWidget* context, PickPhotoController* controller, PickViewerKind kind, int startIndex);

}  // namespace zv
