// Per-photo undo and redo of whole retouch states, at most 50 per photo.
// Holds no widgets and stores nothing on disk; the retouch page owns one.
#pragma once

#include "controller/retouch_history/retouch_zero_state.h"

#include <QHash>
#include <QList>

#include <optional>

namespace zv {

// [State] is an immutable value type: constructed without arguments it is
// the default retouch state; `syncSkinBodyParamsWithFace()` returns it with
// the body flaw-removal and retouch degrees set to the face ones; and it
// offers what isZeroRetouchState reads.
template <typename State>
class UndoRedoManager {
 public:
  static constexpr int kMaxStates = 50;

  // A new history: the default state, then [loaded] unless it is a zero state.
  void initImage(qint64 imageId, const State& loaded) {
    History history = startHistory();
    if (!isZeroRetouchState(loaded)) history.push(loaded);
    histories_.insert(imageId, history);
  }

  bool hasImage(qint64 imageId) const { return histories_.contains(imageId); }

  // Appends after the current entry, dropping the redo tail; a photo without
  // a history gets one starting with the default state.
  void push(qint64 imageId, const State& state) {
    auto it = histories_.find(imageId);
    if (it == histories_.end()) it = histories_.insert(imageId, startHistory());
    it->push(state);
  }

  std::optional<State> undo(qint64 imageId) {
    auto it = histories_.find(imageId);
    if (it == histories_.end() || it->index < 1) return std::nullopt;
    --it->index;
    return it->states[it->index].syncSkinBodyParamsWithFace();
  }

  std::optional<State> redo(qint64 imageId) {
    auto it = histories_.find(imageId);
    if (it == histories_.end() || it->index >= it->states.size() - 1) return std::nullopt;
    ++it->index;
    return it->states[it->index].syncSkinBodyParamsWithFace();
  }

  void removeImage(qint64 imageId) { histories_.remove(imageId); }
  void clear() { histories_.clear(); }

  // The number of states kept for the photo (0 without a history).
  int stateCount(qint64 imageId) const {
    auto it = histories_.constFind(imageId);
    return it == histories_.constEnd() ? 0 : int(it->states.size());
  }

 private:
  struct History {
    QList<State> states;  // oldest first
    qsizetype index = -1;

    void push(const State& state) {
      if (index < states.size() - 1) states.resize(index + 1);
      states.append(state.syncSkinBodyParamsWithFace());
      if (states.size() > kMaxStates) states.removeFirst();
      index = states.size() - 1;
    }
  };

  static History startHistory() {
    History history;
    history.push(State());
    return history;
  }

  QHash<qint64, History> histories_;
};

}  // namespace zv
