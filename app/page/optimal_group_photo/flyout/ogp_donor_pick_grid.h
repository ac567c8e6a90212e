// The donor grid of the face flyout: the candidate faces as tiles in
// wrapping rows inside a scroll view, or the empty hint when the face has
// no sibling shots.
#pragma once

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

class OgpReplacementFacePickTile;

// The empty state: a large faint icon over
// "暂无该人脸的其他照片\n建议导入多张同一批人的照片".
QWidget* ogpDonorPickEmptyHint(QWidget* parent = nullptr);

class OgpDonorPickGrid : public QScrollArea {
  Q_OBJECT
 public:
  OgpDonorPickGrid(QList<OgpFaceModel> candidates, std::optional<qint64> selectedSourceFaceId,
                   bool showFileNames, std::function<void(const OgpFaceModel&)> onPick,
                   QWidget* parent = nullptr);

  void setSelectedSourceFaceId(std::optional<qint64> id);
  // Tiles are built again: their height follows the names.
  void setShowFileNames(bool show);
  const QList<OgpReplacementFacePickTile*>& tiles() const { return tiles_; }
  OgpReplacementFacePickTile* tileFor(qint64 faceId) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildTiles();
  void placeTiles();

  QList<OgpFaceModel> candidates_;
  std::optional<qint64> selected_;
  bool show_names_ = false;
  std::function<void(const OgpFaceModel&)> on_pick_;
  QWidget* content_ = nullptr;
  QList<OgpReplacementFacePickTile*> tiles_;
};

}  // namespace zv::ogp
