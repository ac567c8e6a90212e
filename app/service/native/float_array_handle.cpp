#include "float_array_handle.h"

#include "engine_errors.h"
#include "engine_lib.h"
#include "engine_wire.h"

FloatArrayHandle::FloatArrayHandle(EngineWire& wire, quint64 objectId, qint32 sizeHint)
    : wire_(wire), objectId_(objectId), sizeHint_(sizeHint) {}

FloatArrayHandle::~FloatArrayHandle() {
  if (!disposed_) wire_.release(objectId_);
}

quint64 FloatArrayHandle::transfer() {
  if (disposed_) {
    throw EngineStateError(QStringLiteral("float array handle %1 was already sent to the engine").arg(objectId_));
  }
  disposed_ = true;
  return objectId_;
}

namespace zv::wire {

// Engine to application: object id and size hint.
bridge::FloatArrayRef Codec<bridge::FloatArrayRef>::decode(Reader& r) {
  EngineWire& wire = engineApi().wire();
  const std::uint64_t id = r.u64();
  const std::int32_t hint = r.i32();
  return std::make_shared<bridge::FloatArrayObject>(wire, id, hint);
}

// Application to engine: the object id alone; the handle is given up.
void Codec<bridge::FloatArrayRef>::encode(Writer& w, const bridge::FloatArrayRef& map) {
  if (!map || map->isDisposed())
    throw EngineStateError(QStringLiteral("face parsing map was already sent to the engine"));
  w.u64(map->transfer());
}

}  // namespace zv::wire
