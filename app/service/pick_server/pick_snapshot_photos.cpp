#include "service/pick_server/pick_snapshot_photos.h"

#include <QByteArray>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <string>
#include <utility>

#include "service/pick_server/pick_photo_json.h"

namespace zv {

namespace {

constexpr qsizetype kBlockRows = 512;

}  // namespace

struct PickSnapshotPhotos::Block {
  // Copied on the database's worker.
  std::string texts;
  std::vector<Row> rows;
  // Composed from them.
  QByteArray objects;
  std::vector<qsizetype> objectEnds;
  std::string keys;
  std::vector<size_t> keyEnds;
  QFuture<void> composing;  // none while filling, and for the last block
  bool composed = false;

  PpImageMarksView view(size_t k) const {
    auto text = [this](size_t from, size_t to) { return QUtf8StringView(texts.data() + from, qsizetype(to - from)); };
    const Row& row = rows[k];
    PpImageMarksView v;
    v.id = row.id;
    v.name = text(k == 0 ? 0 : rows[k - 1].remarkEnd, row.nameEnd);
    v.width = row.width;
    v.height = row.height;
    v.status = row.status;
    v.stars = row.stars;
    v.flag = row.flag;
    v.recommended = row.recommended;
    if (row.hasTags) v.tags = text(row.nameEnd, row.tagsEnd);
    if (row.hasRemark) v.remark = text(row.tagsEnd, row.remarkEnd);
    v.orderNum = row.orderNum;
    return v;
  }
};

PickSnapshotPhotos::PickSnapshotPhotos() = default;

PickSnapshotPhotos::PickSnapshotPhotos(PickSnapshotPhotos&& other) noexcept
    : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}

PickSnapshotPhotos& PickSnapshotPhotos::operator=(PickSnapshotPhotos&& other) noexcept {
  if (this != &other) {
    wait();
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PickSnapshotPhotos::~PickSnapshotPhotos() { wait(); }

void PickSnapshotPhotos::wait() noexcept {
  for (const std::unique_ptr<Block>& block : blocks_) {
    try {
      block->composing.waitForFinished();
    } catch (...) {
      // Dropped unfinished, the store is sent to nobody: finish() reports failures.
    }
  }
}

void PickSnapshotPhotos::add(const PpImageMarksView& r) {
  if (blocks_.empty() || qsizetype(blocks_.back()->rows.size()) == kBlockRows) {
    if (!blocks_.empty()) {
      Block* full = blocks_.back().get();
      full->composing = QtConcurrent::run([full] { compose(*full); });
    }
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->rows.reserve(size_t(kBlockRows));
  }
  Block& block = *blocks_.back();
  auto append = [&block](QUtf8StringView text) {
    if (!text.isEmpty()) block.texts.append(reinterpret_cast<const char*>(text.data()), size_t(text.size()));
    return block.texts.size();
  };
  Row row;
  row.id = r.id;
  row.width = r.width;
  row.height = r.height;
  row.orderNum = r.orderNum;
  row.status = r.status;
  row.stars = r.stars;
  row.flag = r.flag;
  row.recommended = r.recommended;
  row.nameEnd = append(r.name);
  row.tagsEnd = append(r.tags.value_or(QUtf8StringView()));
  row.remarkEnd = append(r.remark.value_or(QUtf8StringView()));
  row.hasTags = r.tags.has_value();
  row.hasRemark = r.remark.has_value();
  block.rows.push_back(row);
  ++size_;
}

void PickSnapshotPhotos::compose(Block& block) {
  JsonTextWriter w;
  w.reserve(qsizetype(block.texts.size() + block.rows.size() * 120));
  block.objectEnds.reserve(block.rows.size());
  block.keyEnds.reserve(block.rows.size());
  for (size_t k = 0; k < block.rows.size(); ++k) {
    const PpImageMarksView v = block.view(k);
    writePickPhoto(w, v);
    block.objectEnds.push_back(w.size());
    appendPickNameKey(v.name, block.keys);
    block.keyEnds.push_back(block.keys.size());
  }
  block.objects = w.take();
}

void PickSnapshotPhotos::finish() {
  if (!blocks_.empty() && !blocks_.back()->composing.isValid() && !blocks_.back()->composed) {
    compose(*blocks_.back());
    blocks_.back()->composed = true;
  }
  for (const std::unique_ptr<Block>& block : blocks_) {
    if (block->composing.isValid()) block->composing.waitForFinished();
  }
}

QByteArrayView PickSnapshotPhotos::object(qsizetype i) const {
  const Block& block = *blocks_[size_t(i / kBlockRows)];
  const size_t k = size_t(i % kBlockRows);
  const qsizetype from = k == 0 ? 0 : block.objectEnds[k - 1];
  return QByteArrayView(block.objects).sliced(from, block.objectEnds[k] - from);
}

PickPhotoPlace PickSnapshotPhotos::place(qsizetype i) const {
  const Block& block = *blocks_[size_t(i / kBlockRows)];
  const size_t k = size_t(i % kBlockRows);
  const Row& row = block.rows[k];
  const size_t keyFrom = k == 0 ? 0 : block.keyEnds[k - 1];
  const size_t nameFrom = k == 0 ? 0 : block.rows[k - 1].remarkEnd;
  return {row.recommended > 0, std::string_view(block.keys).substr(keyFrom, block.keyEnds[k] - keyFrom), row.orderNum,
          std::string_view(block.texts).substr(nameFrom, row.nameEnd - nameFrom)};
}

qsizetype PickSnapshotPhotos::objectBytes() const {
  qsizetype bytes = 0;
  for (const std::unique_ptr<Block>& block : blocks_) bytes += block->objects.size();
  return bytes;
}

}  // namespace zv
