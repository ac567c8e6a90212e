#include "service/pick_server/pick_snapshot_photos.h"

#include <gtest/gtest.h>

#include <QString>

#include "service/pick_server/pick_photo_json.h"
#include "utils/json_text_writer.h"

namespace zv {
namespace {

struct Stored {
  QByteArray name;
  std::optional<QByteArray> tags;
  std::optional<QByteArray> remark;
  std::optional<qint64> orderNum;
  int recommended = 0;
};

Stored storedRow(int i) {
  Stored s;
  s.name = (i % 5 == 0 ? QByteArray("照片_") : QByteArray("IMG_")) + QByteArray::number(i) + ".jpg";
  if (i % 3 == 0) s.tags = QByteArray(i % 2 ? "" : "精修");
  if (i % 4 == 1) s.remark = QByteArray("\"备注\"\n") + QByteArray::number(i);
  if (i % 6 != 0) s.orderNum = i % 9 - 4;
  s.recommended = i % 7 == 0;
  return s;
}

PpImageMarksView viewOf(const Stored& s, int i) {
  auto text = [](const QByteArray& b) { return QUtf8StringView(b.constData(), b.size()); };
  PpImageMarksView v;
  v.id = 1000 + i;
  v.name = text(s.name);
  v.width = i;
  v.height = -i;
  v.status = i % 2;
  v.stars = i % 6;
  v.flag = i % 3;
  v.recommended = s.recommended;
  if (s.tags) v.tags = text(*s.tags);
  if (s.remark) v.remark = text(*s.remark);
  v.orderNum = s.orderNum;
  return v;
}

// The object as the patch's writer makes it from decoded text.
QByteArray objectOf(const PpImageMarks& p) {
  JsonTextWriter w;
  writePickPhoto(w, p);
  return w.take();
}

// Rows are kept in blocks that are composed apart: whatever the count, each
// row comes back whole, in the order it was added, also after a move.
TEST(PickSnapshotPhotos, EveryRowComesBackWholeAtEveryBlockBoundary) {
  for (int count : {0, 1, 511, 512, 513, 1024, 1500}) {
    SCOPED_TRACE(count);
    std::vector<Stored> stored;
    PickSnapshotPhotos added;
    for (int i = 0; i < count; ++i) {
      stored.push_back(storedRow(i));
      // The view's bytes are gone once it is handed over, as a stepped row's are.
      Stored transient = stored.back();
      added.add(viewOf(transient, i));
      transient.name.fill('#');
    }
    PickSnapshotPhotos photos = std::move(added);
    photos.finish();
    photos.finish();
    ASSERT_EQ(photos.size(), count);
    qsizetype bytes = 0;
    for (int i = 0; i < count; ++i) {
      const Stored& s = stored[size_t(i)];
      ASSERT_EQ(photos.object(i), objectOf(PpImageMarks::of(viewOf(s, i)))) << i;
      bytes += photos.object(i).size();
      const PickPhotoPlace& place = photos.places()[size_t(i)];
      EXPECT_EQ(place.recommended, s.recommended > 0);
      EXPECT_EQ(place.orderNum, s.orderNum);
      EXPECT_EQ(QByteArray(place.name.data(), qsizetype(place.name.size())), s.name);
      std::string key;
      appendPickNameKey(QUtf8StringView(s.name.constData(), s.name.size()), key);
      EXPECT_EQ(place.nameKey, key);
    }
    EXPECT_EQ(photos.objectBytes(), bytes);
    // Every index once, each after those before it by name, or equal and added earlier.
    const std::vector<qsizetype>& order = photos.nameOrder();
    ASSERT_EQ(order.size(), size_t(count));
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (size_t k = 0; k < order.size(); ++k) {
      ASSERT_FALSE(seen[size_t(order[k])]);
      seen[size_t(order[k])] = true;
      if (k == 0) continue;
      const PickPhotoPlace& a = photos.places()[size_t(order[k - 1])];
      const PickPhotoPlace& b = photos.places()[size_t(order[k])];
      ASSERT_TRUE(pickNameOrderBefore(a, b) || (!pickNameOrderBefore(b, a) && order[k - 1] < order[k])) << k;
    }
  }
}

// A read that fails leaves its store unfinished, with blocks still being
// composed: dropping it waits for them.
TEST(PickSnapshotPhotos, AStoreDroppedUnfinishedWaitsForItsBlocks) {
  for (int round = 0; round < 20; ++round) {
    auto photos = std::make_unique<PickSnapshotPhotos>();
    for (int i = 0; i < 3000; ++i) {
      const Stored s = storedRow(i);
      photos->add(viewOf(s, i));
    }
    photos.reset();
  }
  PickSnapshotPhotos replaced;
  for (int i = 0; i < 1100; ++i) replaced.add(viewOf(storedRow(i), i));
  PickSnapshotPhotos other;
  other.add(viewOf(storedRow(3), 3));
  replaced = std::move(other);
  replaced.finish();
  ASSERT_EQ(replaced.size(), 1);
  EXPECT_EQ(replaced.object(0), objectOf(PpImageMarks::of(viewOf(storedRow(3), 3))));
}

}  // namespace
}  // namespace zv
