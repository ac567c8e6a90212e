#pragma once

#include <QtGlobal>

namespace zv {

// Follows the frames a WebSocket client sends after its handshake and finds
// the first one that is not masked: a client must mask every frame, and
// one that does not is closed with 1002.
class PickWsFrameWatch {
 public:
  // Takes the next `size` bytes of the stream. Returns how many of them
  // come before the first unmasked frame (all when there is none).
  qsizetype feed(const char* data, qsizetype size);
  bool violated() const { return violated_; }
  // Every frame taken so far ended: the next byte begins a frame.
  bool between() const { return !violated_ && step_ == Step::kHeader && have_ == 0; }
  // Payload bytes of the current frame still to come; 0 between frames and
  // within a header.
  quint64 payloadLeft() const { return step_ == Step::kPayload ? left_ : 0; }
  // Of the next `size` bytes, how many run to the end of the last whole
  // frame before the first ping that begins after the first byte: a reader
  // that takes them holds no part of a frame after, and the pings are left
  // for whoever answers them. 0 when no frame ends there, or when a frame
  // that is not masked comes first. Takes nothing.
  qsizetype wholeFramesBeforeAPing(const char* data, qsizetype size) const;

 private:
  enum class Step { kHeader, kPayload };
  Step step_ = Step::kHeader;
  unsigned char header_[14] = {};
  int have_ = 0;
  quint64 left_ = 0;  // payload bytes of the current frame still to come
  bool violated_ = false;
};

}  // namespace zv
