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

// Engine to application: class index, object id, size hint per entry.
bridge::FaceParsingData Codec<bridge::FaceParsingData>::decode(Reader& r) {
  EngineWire& wire = engineApi().wire();
  bridge::FaceParsingData d;
  const std::int32_t n = r.i32();
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint64_t classIndex = r.u64();
    const std::uint64_t id = r.u64();
    const std::int32_t hint = r.i32();
    d.classMaps.emplace_back(classIndex, std::make_shared<bridge::FloatArrayObject>(wire, id, hint));
  }
  d.affine = r.list_f32();
  return d;
}

// Application to engine: class index and object id; every handle is given
// up. All are checked first so that a disposed one fails before any moves.
void Codec<bridge::FaceParsingData>::encode(Writer& w, const bridge::FaceParsingData& v) {
  for (const auto& [classIndex, map] : v.classMaps) {
    if (!map || map->isDisposed()) {
      throw EngineStateError(
          QStringLiteral("face parsing map of class %1 was already sent to the engine").arg(classIndex));
    }
  }
  w.count(v.classMaps.size());
  for (const auto& [classIndex, map] : v.classMaps) {
    w.u64(classIndex);
    w.u64(map->transfer());
  }
  w.list_f32(v.affine);
}

}  // namespace zv::wire
