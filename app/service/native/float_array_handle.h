#pragma once

#include <QPair>
#include <QVector>

#include <memory>

class EngineWire;
class EngineWireReader;
class EngineWireWriter;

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

  // Reads the engine's form: u64 object id, i32 size hint.
  static std::shared_ptr<FloatArrayHandle> read(EngineWireReader& r, EngineWire& wire);
  // Transfers the reference: writes the id and disposes the handle. Throws
  // EngineStateError when it was already disposed.
  void writeTransfer(EngineWireWriter& w);

 private:
  EngineWire& wire_;
  quint64 objectId_;
  qint32 sizeHint_;
  bool disposed_ = false;
};

// One face's parsing maps as the application holds them: class index and
// handle in decoding order, then the six affine values.
struct FaceParsingData {
  QVector<QPair<quint64, std::shared_ptr<FloatArrayHandle>>> classMaps;
  QVector<float> affine;

  static FaceParsingData read(EngineWireReader& r, EngineWire& wire);
  // Sends every handle by transfer.
  void write(EngineWireWriter& w) const;
};
