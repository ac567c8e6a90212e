/*
 * Copies photo rows into blocks of text and composes each block into JSON objects, sort keys and a
 * sorted run of indices. add() fills the last block and hands it to the thread pool when a further
 * row finds it full. finish() composes the block left over, waits for the others and merges their
 * runs into one order. Tasks hold plain pointers to their blocks, so a block must outlive its
 * task; the destructor and move assignment wait for that reason.
 */
#include "service/pick_server/pick_snapshot_photos.h"

#include <QByteArray>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "service/pick_server/pick_photo_json.h"

namespace zv {

namespace {

// add() fills blocks to this count, object() divides by it and finish() merges runs of it, so each
// relies on every block but the last being full.
constexpr qsizetype kBlockRows = 512;

}  // namespace

// Held by pointer, so its address stays the same while the list of blocks grows or the store is
// moved. The places view into keys and texts, which therefore must not change once composed.
struct PickSnapshotPhotos::Block {
  // Copied on the database's worker.
  std::string texts;
  std::vector<Row> rows;
  qsizetype first = 0;  // the index of its first row
  // Composed from them.
  QByteArray objects;
  std::vector<qsizetype> objectEnds;
  std::string keys;
  std::vector<PickPhotoPlace> places;
  std::vector<qsizetype> nameOrder;  // of the photos' indices
  QFuture<void> composing;  // none while filling, and for the last block
  bool composed = false;

  // A row's texts start where the row before it ends. With "a.jpg" alone in row 0, its three ends
  // are 5; row 1 with name "b.jpg" and tag "x" then has its name at 5 to 10 and its tag at 10 to
  // 11.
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
    // The flags tell an absent text from an empty one, as both have zero length here.
    if (row.hasTags) v.tags = text(row.nameEnd, row.tagsEnd);
    if (row.hasRemark) v.remark = text(row.tagsEnd, row.remarkEnd);
    v.orderNum = row.orderNum;
    return v;
  }
};

PickSnapshotPhotos::PickSnapshotPhotos() = default;

PickSnapshotPhotos::PickSnapshotPhotos(PickSnapshotPhotos&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      size_(std::exchange(other.size_, 0)),
      finished_(std::exchange(other.finished_, false)),
      places_(std::move(other.places_)),
      name_order_(std::move(other.name_order_)) {}

PickSnapshotPhotos& PickSnapshotPhotos::operator=(PickSnapshotPhotos&& other) noexcept {
  if (this != &other) {
    // Replacing the blocks destroys the old ones, which running tasks may still be reading.
    wait();
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    finished_ = std::exchange(other.finished_, false);
    places_ = std::move(other.places_);
    name_order_ = std::move(other.name_order_);
  }
  return *this;
}

PickSnapshotPhotos::~PickSnapshotPhotos() { wait(); }

void PickSnapshotPhotos::wait() noexcept {
  for (const std::unique_ptr<Block>& block : blocks_) {
    try {
      // Rethrows what compose() threw, and an exception leaving this noexcept function would end
      // the program.
      block->composing.waitForFinished();
    } catch (...) {
      // Dropped unfinished, the store is sent to nobody: finish() reports failures.
    }
  }
}

void PickSnapshotPhotos::add(const PpImageMarksView& r) {
  // A full block is handed over when the next row arrives: after 512 rows nothing runs yet, after
  // 513 the first block is composing and the second holds one row.
  if (blocks_.empty() || qsizetype(blocks_.back()->rows.size()) == kBlockRows) {
    if (!blocks_.empty()) {
      Block* full = blocks_.back().get();
      full->composing = QtConcurrent::run([full] { compose(*full); });
    }
    // The first block grows with its rows: most projects fill a fraction
    // of it, and each page that attaches builds its own.
    const bool more = !blocks_.empty();
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->first = size_;
    if (more) blocks_.back()->rows.reserve(size_t(kBlockRows));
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

// Touches nothing but its own block, so several blocks can be composed at once without a lock.
void PickSnapshotPhotos::compose(Block& block) {
  const size_t n = block.rows.size();
  JsonTextWriter w;
  w.reserve(qsizetype(block.texts.size() + n * 120));
  block.objectEnds.reserve(n);
  std::vector<size_t> keyEnds(n);
  for (size_t k = 0; k < n; ++k) {
    const PpImageMarksView v = block.view(k);
    writePickPhoto(w, v);
    block.objectEnds.push_back(w.size());
    appendPickNameKey(v.name, block.keys);
    keyEnds[k] = block.keys.size();
  }
  block.objects = w.take();
  // Done in a second pass because keys may move in memory while it grows; views into it hold only
  // once it is complete.
  block.places.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Row& row = block.rows[k];
    const size_t keyFrom = k == 0 ? 0 : keyEnds[k - 1];
    const size_t nameFrom = k == 0 ? 0 : block.rows[k - 1].remarkEnd;
    block.places[k] = {row.recommended > 0, std::string_view(block.keys).substr(keyFrom, keyEnds[k] - keyFrom),
                       row.orderNum, std::string_view(block.texts).substr(nameFrom, row.nameEnd - nameFrom)};
  }
  block.nameOrder.resize(n);
  // The indices count over the whole store, hence the subtraction below: in the block whose first
  // is 1024, index 1030 is place 6.
  std::iota(block.nameOrder.begin(), block.nameOrder.end(), block.first);
  std::stable_sort(block.nameOrder.begin(), block.nameOrder.end(), [&block](qsizetype a, qsizetype b) {
    return pickNameOrderBefore(block.places[size_t(a - block.first)], block.places[size_t(b - block.first)]);
  });
}

void PickSnapshotPhotos::finish() {
  if (finished_) return;
  // The last block has no task, so it is composed on the calling thread. The composed mark keeps a
  // repeated call from doing it again if another block's failure ended the first one.
  if (!blocks_.empty() && !blocks_.back()->composing.isValid() && !blocks_.back()->composed) {
    compose(*blocks_.back());
    blocks_.back()->composed = true;
  }
  for (const std::unique_ptr<Block>& block : blocks_) {
    if (block->composing.isValid()) block->composing.waitForFinished();
  }
  places_.reserve(size_t(size_));
  name_order_.reserve(size_t(size_));
  for (const std::unique_ptr<Block>& block : blocks_) {
    places_.insert(places_.end(), block->places.begin(), block->places.end());
    name_order_.insert(name_order_.end(), block->nameOrder.begin(), block->nameOrder.end());
  }
  // The blocks' runs merged in pairs, the earlier run first among equals.
  auto before = [this](qsizetype a, qsizetype b) { return pickNameOrderBefore(places_[size_t(a)], places_[size_t(b)]); };
  const auto n = qsizetype(name_order_.size());
  // With 1500 rows, the first pass merges 0 to 512 with 512 to 1024 and leaves the rest alone; the
  // second merges 0 to 1024 with 1024 to 1500.
  for (qsizetype run = kBlockRows; run < n; run *= 2) {
    for (qsizetype from = 0; from + run < n; from += 2 * run) {
      std::inplace_merge(name_order_.begin() + from, name_order_.begin() + from + run,
                         name_order_.begin() + std::min(from + 2 * run, n), before);
    }
  }
  finished_ = true;
}

// Index 1030 is row 6 of block 2. The index must be below size(), and the view lasts as long as
// the block does.
QByteArrayView PickSnapshotPhotos::object(qsizetype i) const {
  const Block& block = *blocks_[size_t(i / kBlockRows)];
  const size_t k = size_t(i % kBlockRows);
  const qsizetype from = k == 0 ? 0 : block.objectEnds[k - 1];
  return QByteArrayView(block.objects).sliced(from, block.objectEnds[k] - from);
}

qsizetype PickSnapshotPhotos::objectBytes() const {
  qsizetype bytes = 0;
  for (const std::unique_ptr<Block>& block : blocks_) bytes += block->objects.size();
  return bytes;
}

}  // namespace zv
