#pragma once

#include <QtGlobal>

#include <memory>

#include "zorvik/bridge/records.hpp"

class EngineWire;

// An opaque engine-held 2-D f32 array (a face-parsing class map). Holds one
// engine reference: released when the last owner drops the handle, or
// transferred when the handle is sent back inside an argument, after which
// the handle is disposed and cannot be sent again.
class FloatArrayHandle {
 public:
  FloatArrayHandle(EngineWire& wire, quint64 objectId, qint32 sizeHint);
  ~FloatArrayHandle();
  FloatArrayHandle(const FloatArrayHandle&) = delete;
  FloatArrayHandle& operator=(const FloatArrayHandle&) = delete;

  bool isDisposed() const { return disposed_; }
  quint64 objectId() const { return objectId_; }
  qint32 sizeHint() const { return sizeHint_; }

  // Gives the reference up to the engine: returns the id to send and
  // disposes the handle. Throws EngineStateError when it was already sent.
  quint64 transfer();

 private:
  EngineWire& wire_;
  quint64 objectId_;
  qint32 sizeHint_;
  bool disposed_ = false;
};

// A class map of a decoded FaceParsingData (zorvik/bridge/records.hpp) is a
// handle on the application's side.
namespace zv::bridge {
struct FloatArrayObject : FloatArrayHandle {
  using FloatArrayHandle::FloatArrayHandle;
};
}  // namespace zv::bridge
