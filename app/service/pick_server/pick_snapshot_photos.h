#pragma once

#include <QByteArrayView>

#include <memory>
#include <vector>

#include "data/pick_photo/pp_project.h"
#include "service/pick_server/pick_photo_order.h"

namespace zv {

// A snapshot's photos as their rows are stepped, in any order. The rows
// are copied in blocks, and each full block's objects and sort keys are
// composed on another thread while the database's worker steps on: reading
// is most of a large shoot's snapshot, and the rest then hides behind it.
class PickSnapshotPhotos {
 public:
  PickSnapshotPhotos();
  PickSnapshotPhotos(PickSnapshotPhotos&& other) noexcept;
  PickSnapshotPhotos& operator=(PickSnapshotPhotos&& other) noexcept;
  // Waits for the blocks still being composed: they read this store.
  ~PickSnapshotPhotos();

  void add(const PpImageMarksView& row);
  // Composes the last block and waits for all; the calls below need it.
  // Rethrows a failure of a block's composing.
  void finish();

  qsizetype size() const { return size_; }
  // The object of the photo added [i]th.
  QByteArrayView object(qsizetype i) const;
  qsizetype objectBytes() const;
  // What each photo's place depends on, by the order added, and the
  // indices by pickNameOrderBefore (equal ones by index): each block is
  // sorted on its own and the blocks then merged.
  const std::vector<PickPhotoPlace>& places() const { return places_; }
  const std::vector<qsizetype>& nameOrder() const { return name_order_; }

 private:
  struct Row {
    qint64 id = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<qint64> orderNum;
    int status = 0;
    int stars = 0;
    int flag = 0;
    int recommended = 0;
    // Where the name, tags and remark end in the block's texts, in turn.
    size_t nameEnd = 0;
    size_t tagsEnd = 0;
    size_t remarkEnd = 0;
    bool hasTags = false;
    bool hasRemark = false;
  };
  struct Block;

  static void compose(Block& block);
  void wait() noexcept;

  std::vector<std::unique_ptr<Block>> blocks_;
  qsizetype size_ = 0;
  bool finished_ = false;
  std::vector<PickPhotoPlace> places_;
  std::vector<qsizetype> name_order_;
};

}  // namespace zv
