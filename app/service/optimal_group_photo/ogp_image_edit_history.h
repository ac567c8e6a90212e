#pragma once

#include <QList>

#include <optional>

#include "service/optimal_group_photo/ogp_edit_ops.h"

namespace zv::ogp {

// The undo and redo history of one group photo, in memory only. Operations
// up to `cursor` are applied; those after it are undone and lie reversed on
// the redo stack. A push keeps at most 50 operations.
//
// nextUndo()/nextRedo() only look; undo()/redo() move. Callers apply the
// operation first and move only once that succeeded, so a failed apply
// leaves history and storage in step.
class OgpImageEditHistory {
 public:
  static constexpr int kMaxOps = 50;

  void push(OgpEditOp op);
  std::optional<OgpEditOp> nextUndo() const;
  std::optional<OgpEditOp> nextRedo() const;
  std::optional<OgpEditOp> undo();
  std::optional<OgpEditOp> redo();
  // Everything applied; no trimming until the next push.
  void loadBootstrap(QList<OgpEditOp> ops);

  const QList<OgpEditOp>& ops() const { return ops_; }
  int cursor() const { return cursor_; }
  const QList<OgpEditOp>& redoStack() const { return redo_stack_; }
  bool bootstrapped() const { return bootstrapped_; }
  bool canUndo() const { return cursor_ >= 0; }
  bool canRedo() const { return !redo_stack_.isEmpty(); }

 private:
  QList<OgpEditOp> ops_;
  int cursor_ = -1;
  QList<OgpEditOp> redo_stack_;
  bool bootstrapped_ = false;
};

}  // namespace zv::ogp
