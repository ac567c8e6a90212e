// Compare mode's grid: the photos of the compare set in one row, each
// fitted whole in its cell, with a remark button, its marks and its compare
// box while the pointer is over it.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/pick_photo/local_photo.h"
#include "data/pick_photo/pp_watermark_visual_config.h"

namespace zv {

class PickViewerPhotoView;

struct PickCompareActions {
  std::function<void(LocalPhotoPtr)> remark;
  std::function<void(LocalPhotoPtr)> pick;
  std::function<void(LocalPhotoPtr, int stars)> stars;
  std::function<void(LocalPhotoPtr, int flag)> flag;
  std::function<void(LocalPhotoPtr)> compareBox;
};

struct PickCompareLook {
  bool allViewer = true;  // watermark and a 2000 px decode; else full size
  int pickMode = 0;
  bool passMode = false;
  bool stripShown = true;
  std::optional<PpWatermarkVisualConfig> watermark;
  QString watermarkDir;
  int watermarkEpoch = 0;
};

class PickCompareCell;

class PickCompareGrid : public QWidget {
  Q_OBJECT
 public:
  PickCompareGrid(PickCompareActions actions, QWidget* parent = nullptr);
  void setPhotos(const QList<LocalPhotoPtr>& photos, const PickCompareLook& look);
  int cellCount() const { return int(cells_.size()); }
  QWidget* cell(int i) const;
  PickViewerPhotoView* cellView(int i) const;
  // The hover bar of a cell, shown while the pointer is over it.
  QWidget* cellBar(int i) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  PickCompareActions actions_;
  PickCompareLook look_;
  QList<PickCompareCell*> cells_;
};

}  // namespace zv
