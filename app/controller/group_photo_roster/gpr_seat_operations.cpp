// The roster detail controller's seats: re-gridding, storing a layout, moving
// a face to another row, row statistics and the row connect lines.
#include <QSet>
#include <algorithm>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "utils/event_bus.h"
#include "utils/gpr_grid_util.h"

namespace zv {

namespace {

// Caps the row prompt and a re-grid with a chosen count; the fully automatic re-grid passes no
// count.
constexpr int kMaxGridRows = 40;

// Element i of the result belongs to faces[i]. Centres, landmarks and computed seats are paired by
// index alone, so no face may be skipped or reordered here or in seatLandmarks.
std::vector<GprFaceCentre> seatCentres(const QList<GprGroupFace>& faces) {
  std::vector<GprFaceCentre> out;
  out.reserve(std::size_t(faces.size()));
  for (const GprGroupFace& f : faces) out.push_back({f.x + f.width / 2, f.y + f.height / 2, f.height});
  return out;
}

GprLandmarkList seatLandmarks(const QList<GprGroupFace>& faces) {
  std::vector<GprGridFace> grid;
  grid.reserve(std::size_t(faces.size()));
  for (const GprGroupFace& f : faces) grid.push_back(f.gridFace());
  return gprLandmarksFromGroupFaces(grid);
}

// Empty when either the image or the wanted dimension is missing, so an unknown size is passed on
// as unknown.
std::optional<int> side(const std::optional<GprGroupImage>& image, bool height) {
  if (!image) return std::nullopt;
  const std::optional<qint64> v = height ? image->height : image->width;
  if (!v) return std::nullopt;
  return int(*v);
}

}  // namespace

// Unplaced faces are left out: rows 2, none, 5 and 3 give {2, 5}. Empty when no face has a row.
std::optional<std::pair<int, int>> GprProjectDetailController::gridRowBounds() const {
  std::optional<std::pair<int, int>> bounds;
  for (const GprGroupFace& f : group_faces_) {
    if (!f.gridRow) continue;
    if (!bounds) {
      bounds = std::pair{*f.gridRow, *f.gridRow};
    } else {
      bounds->first = std::min(bounds->first, *f.gridRow);
      bounds->second = std::max(bounds->second, *f.gridRow);
    }
  }
  return bounds;
}

// Counts the rows in use, not their range: faces on rows 1, 1 and 4 give 2.
int GprProjectDetailController::distinctPlacedGridRowCount() const {
  QSet<int> rows;
  for (const GprGroupFace& f : group_faces_) {
    if (f.gridRow) rows.insert(*f.gridRow);
  }
  return int(rows.size());
}

void GprProjectDetailController::setShowRowConnectLines(bool value) {
  if (value == show_row_connect_lines_) return;
  show_row_connect_lines_ = value;
  emit changed();
}

// With 12 faces and none placed, found is 0 and chosen 1; with 60 faces on 45 rows, chosen and
// maxRows are both 40. Without faces both are 0.
GprProjectDetailController::RowPromptStart GprProjectDetailController::rowConnectPromptStart() const {
  RowPromptStart s;
  s.maxRows = std::min(int(group_faces_.size()), kMaxGridRows);
  s.found = distinctPlacedGridRowCount();
  s.chosen = std::min(std::max(s.found, 1), s.maxRows);
  return s;
}

QFuture<void> GprProjectDetailController::applyRowConnectPromptChoice(int chosen, bool lines) {
  // self is a parameter and not a capture: parameters are kept in the coroutine's frame, while
  // captures would be gone with the temporary lambda once this statement ends.
  return [](GprProjectDetailController* self, int chosen, bool lines) -> AsyncTask<void> {
    if (chosen != self->distinctPlacedGridRowCount()) co_await self->reapplyGroupGridWithClusterCount(chosen);
    if (!self->services_.isShown || self->services_.isShown()) self->setShowRowConnectLines(lines);
  }(this, chosen, lines);
}

QFuture<void> GprProjectDetailController::reapplyGroupGridWithClusterCount(int count) {
  // A call during a running re-grid is dropped, not queued: the caller gets a finished future.
  if (group_faces_.isEmpty() || is_busy_) return QtFuture::makeReadyFuture();
  const int rows = std::clamp(count, 1, std::max(1, std::min(int(group_faces_.size()), kMaxGridRows)));
  return reapplyGrid(rows);
}

QFuture<void> GprProjectDetailController::reapplyGroupGridFullyAuto() {
  if (group_faces_.isEmpty() || is_busy_) return QtFuture::makeReadyFuture();
  return reapplyGrid(std::nullopt);
}

AsyncTask<void> GprProjectDetailController::reapplyGrid(std::optional<int> fixedCount) {
  is_busy_ = true;
  emit changed();
  // The exception is held until is_busy_ is cleared and changed() emitted. Left set, the flag
  // would make both re-grid methods return without doing anything.
  std::exception_ptr failure;
  try {
    const std::vector<GprFaceCentre> centres = seatCentres(group_faces_);
    const GprLandmarkList landmarks = seatLandmarks(group_faces_);
    const std::optional<GprGroupImage> image = co_await store_repository_.getGroupImage(project_.id);
    std::vector<GprSeat> layout =
        computeGprGridLayout(centres, side(image, true), side(image, false), landmarks, fixedCount);
    co_await batchPersistGroupGridLayout(std::move(layout));
  } catch (...) {
    failure = std::current_exception();
  }
  is_busy_ = false;
  emit changed();
  if (failure) std::rethrow_exception(failure);
}

AsyncTask<void> GprProjectDetailController::batchPersistGroupGridLayout(std::vector<GprSeat> layout) {
  // Faces changed meanwhile: the layout belongs to another list.
  if (layout.size() != std::size_t(group_faces_.size())) co_return;
  QList<GprGridMatchRow> rows;
  for (qsizetype i = 0; i < group_faces_.size(); ++i) {
    const GprGroupFace& f = group_faces_[i];
    const GprSeat& s = layout[std::size_t(i)];
    // The record takes the column before the row and also carries the match, so the face's present
    // match values go back with the new seat.
    rows.push_back(GprGridMatchRow{s.col, s.row, f.id, f.idImageId, f.matchScore, f.matchedName});
  }
  co_await store_repository_.batchUpdateFaceGridAndMatch(rows);
  co_await refreshAll();
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
}

QFuture<void> GprProjectDetailController::applyGroupFaceGridRow(qint64 faceId, int row) {
  return applyGroupFaceGridRowTask(faceId, row);
}

// The row is held between the lowest and highest row in use: with rows 1 to 4, a request for 9
// lands on 4. Nothing is stored when no face is placed, the id is unknown or the face is already
// on that row.
AsyncTask<void> GprProjectDetailController::applyGroupFaceGridRowTask(qint64 faceId, int row) {
  const std::optional<std::pair<int, int>> bounds = gridRowBounds();
  if (!bounds) co_return;
  const int target = std::clamp(row, bounds->first, bounds->second);
  const auto it = std::find_if(group_faces_.begin(), group_faces_.end(),
                               [faceId](const GprGroupFace& f) { return f.id == faceId; });
  if (it == group_faces_.end() || it->gridRow == target) co_return;
  co_await batchUpdateColSlotsForPlacedFaces(faceId, target);
  co_await refreshAll();
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
  emit changed();
}

// Moving one face affects two rows, so the columns of all placed faces are worked out again and
// stored. With rows 1, 1, 2 and the second face moved to 2, the labels are 1, 2, 2. placed, rows
// and cols share one index. The refresh and the event are left to the caller.
AsyncTask<void> GprProjectDetailController::batchUpdateColSlotsForPlacedFaces(qint64 faceId, int newRow) {
  QList<GprGroupFace> placed;
  for (const GprGroupFace& f : group_faces_) {
    if (f.gridRow) placed.push_back(f);
  }
  if (placed.isEmpty()) co_return;
  GprRowLabels rows;
  for (const GprGroupFace& f : placed) rows.push_back(f.id == faceId ? newRow : *f.gridRow);
  const std::vector<int> cols = gprColAssignmentForRows(seatCentres(placed), rows, side(group_image_, true),
                                                        side(group_image_, false), seatLandmarks(placed));
  QList<GprGridMatchRow> records;
  for (qsizetype i = 0; i < placed.size(); ++i) {
    const GprGroupFace& f = placed[i];
    records.push_back(GprGridMatchRow{cols[std::size_t(i)], rows[std::size_t(i)], f.id, f.idImageId, f.matchScore,
                                      f.matchedName});
  }
  co_await store_repository_.batchUpdateFaceGridAndMatch(records);
}

}  // namespace zv
