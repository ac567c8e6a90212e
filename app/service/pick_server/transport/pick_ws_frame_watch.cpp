/*
 * Tracks WebSocket framing across arbitrary cuts of a byte stream without storing payloads. feed()
 * gathers a header byte by byte, reads the length from it, then skips that many payload bytes. The
 * step, header count and remaining length persist between calls, so chunks must arrive in stream
 * order. The ping search runs the same machine on a copy.
 */
#include "service/pick_server/transport/pick_ws_frame_watch.h"

#include <algorithm>

namespace zv {

namespace {

// The length of a frame's header once its first two bytes are known.
int headerBytes(const unsigned char* h) {
  const int length7 = h[1] & 0x7F;
  const int extended = length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
  return 2 + extended + ((h[1] & 0x80) ? 4 : 0);
}

quint64 payloadBytes(const unsigned char* h) {
  const int length7 = h[1] & 0x7F;
  if (length7 < 126) return quint64(length7);
  const int n = length7 == 126 ? 2 : 8;
  quint64 v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | h[2 + i];
  return v;
}

}  // namespace

qsizetype PickWsFrameWatch::feed(const char* data, qsizetype size) {
  qsizetype i = 0;
  while (i < size) {
    if (violated_) return i;
    switch (step_) {
      case Step::kHeader:
        header_[have_++] = static_cast<unsigned char>(data[i++]);
        if (have_ < 2) break;
        if (!(header_[1] & 0x80)) {
          violated_ = true;
          // Both header bytes are taken back: at i = 7 the answer is 5. If the first came in an
          // earlier call, i is 1 and the clamp gives 0.
          return std::max<qsizetype>(0, i - 2);  // the frame's first byte
        }
        if (have_ < headerBytes(header_)) break;
        left_ = payloadBytes(header_);
        have_ = 0;
        // An empty payload stays at kHeader, so between() holds at once even if the chunk ends
        // here.
        if (left_ > 0) step_ = Step::kPayload;
        break;
      case Step::kPayload: {
        const quint64 skip = std::min<quint64>(left_, quint64(size - i));
        i += qsizetype(skip);
        left_ -= skip;
        if (left_ == 0) step_ = Step::kHeader;
        break;
      }
    }
  }
  return size;
}

qsizetype PickWsFrameWatch::wholeFramesBeforeAPing(const char* data, qsizetype size) const {
  PickWsFrameWatch probe = *this;
  qsizetype at = 0;
  qsizetype end = 0;
  while (at < size) {
    // A ping at offset 0 does not stop the walk.
    if (at > 0 && probe.between() && static_cast<unsigned char>(data[at]) == 0x89) break;
    // A header a byte at a time, a payload at once: each frame's end is seen.
    const qsizetype step =
        probe.step_ == Step::kPayload ? qsizetype(std::min<quint64>(probe.left_, quint64(size - at))) : qsizetype(1);
    probe.feed(data + at, step);
    if (probe.violated_) return 0;
    at += step;
    if (probe.between()) end = at;
  }
  return end;
}

}  // namespace zv
