/*
 * Encodes a call's arguments into an engine buffer and hands it to the engine with its reply port,
 * which the caller has already opened.
 */
#include "engine_api.h"

// wire_ is built from the member, since the parameter has been moved from by then; binding_ must
// therefore stay declared before wire_.
EngineApiImpl::EngineApiImpl(EngineBinding binding, QObject* context)
    : binding_(std::move(binding)), context_(context), wire_(binding_) {}

void EngineApiImpl::dispatchOrThrow(EngineOp op, qint64 port, const ArgWriter& write) {
  EngineWireWriter writer(binding_);
  EngineWireWriter::Closed buffer{};
  try {
    write(writer);
    buffer = writer.close();
  } catch (...) {
    // Without a dispatch no reply would arrive to close the port, so it is closed here.
    EnginePorts::instance().close(port);
    throw;
  }
  binding_.dispatch(static_cast<qint32>(op), port, buffer.data, buffer.capacity, buffer.written);
}
