#pragma once

#include <QtGlobal>

namespace zv {

// Follows the bytes a WebSocket client sends, from the first byte of its
// handshake on, and finds the first frame that is not masked: a client must
// mask every frame, and one that does not is closed with 1002.
class PickWsFrameWatch {
 public:
  // Takes the next `size` bytes of the stream. Returns how many of them
  // come before the first unmasked frame (all when there is none).
  qsizetype feed(const char* data, qsizetype size);
  bool violated() const { return violated_; }

 private:
  enum class Step { kHandshake, kHeader, kPayload };
  Step step_ = Step::kHandshake;
  quint32 tail_ = 0;  // the last four bytes of the handshake
  unsigned char header_[14] = {};
  int have_ = 0;
  quint64 left_ = 0;  // payload bytes of the current frame still to come
  bool violated_ = false;
};

}  // namespace zv
