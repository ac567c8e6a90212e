#include "float_array_handle.h"

#include "engine_errors.h"
#include "engine_wire.h"
#include "engine_wire_reader.h"
#include "engine_wire_writer.h"

FloatArrayHandle::FloatArrayHandle(EngineWire& wire, quint64 objectId, qint32 sizeHint)
    : wire_(wire), objectId_(objectId), sizeHint_(sizeHint) {}

FloatArrayHandle::~FloatArrayHandle() {
  if (!disposed_) wire_.release(objectId_);
}

std::shared_ptr<FloatArrayHandle> FloatArrayHandle::read(EngineWireReader& r, EngineWire& wire) {
  const quint64 id = r.readU64();
  const qint32 hint = r.readI32();
  return std::make_shared<FloatArrayHandle>(wire, id, hint);
}

void FloatArrayHandle::writeTransfer(EngineWireWriter& w) {
  if (disposed_) {
    throw EngineStateError(QStringLiteral("float array handle %1 was already sent to the engine").arg(objectId_));
  }
  w.writeU64(objectId_);
  disposed_ = true;
}

FaceParsingData FaceParsingData::read(EngineWireReader& r, EngineWire& wire) {
  FaceParsingData d;
  const qint32 n = r.readI32();
  for (qint32 k = 0; k < n; ++k) {
    const quint64 classIndex = r.readU64();
    d.classMaps.push_back({classIndex, FloatArrayHandle::read(r, wire)});
  }
  d.affine = r.readListF32();
  return d;
}

void FaceParsingData::write(EngineWireWriter& w) const {
  // Check first so that a disposed handle fails before any is transferred.
  for (const auto& entry : classMaps) {
    if (!entry.second || entry.second->isDisposed()) {
      throw EngineStateError(QStringLiteral("face parsing map of class %1 was already sent to the engine")
                                 .arg(entry.first));
    }
  }
  w.writeCount(classMaps.size());
  for (const auto& entry : classMaps) {
    w.writeU64(entry.first);
    entry.second->writeTransfer(w);
  }
  w.writeListF32(affine);
}
