/*
 * Moves a cursor over one list of operations. Undo steps it back and copies the operation onto the
 * redo stack; redo steps forward and takes that copy off. The list itself keeps undone operations
 * until the next push.
 */
#include "service/optimal_group_photo/ogp_image_edit_history.h"

namespace zv::ogp {

void OgpImageEditHistory::push(OgpEditOp op) {
  // Cuts off what was undone: with three operations and the cursor at 0, one remains.
  if (cursor_ < ops_.size() - 1) ops_.resize(cursor_ + 1);
  ops_.append(std::move(op));
  while (ops_.size() > kMaxOps) ops_.removeFirst();
  cursor_ = static_cast<int>(ops_.size()) - 1;
  redo_stack_.clear();
}

std::optional<OgpEditOp> OgpImageEditHistory::nextUndo() const {
  if (cursor_ < 0) return std::nullopt;
  return ops_.at(cursor_);
}

std::optional<OgpEditOp> OgpImageEditHistory::nextRedo() const {
  if (redo_stack_.isEmpty()) return std::nullopt;
  return redo_stack_.last();
}

std::optional<OgpEditOp> OgpImageEditHistory::undo() {
  if (cursor_ < 0) return std::nullopt;
  OgpEditOp op = ops_.at(cursor_);
  --cursor_;
  redo_stack_.append(op);
  return op;
}

std::optional<OgpEditOp> OgpImageEditHistory::redo() {
  if (redo_stack_.isEmpty()) return std::nullopt;
  ++cursor_;
  return redo_stack_.takeLast();
}

void OgpImageEditHistory::loadBootstrap(QList<OgpEditOp> ops) {
  ops_ = std::move(ops);
  // An empty list gives -1, the state with nothing to undo.
  cursor_ = static_cast<int>(ops_.size()) - 1;
  redo_stack_.clear();
  bootstrapped_ = true;
}

}  // namespace zv::ogp
