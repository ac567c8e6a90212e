#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QException>

#include <functional>
#include <memory>

#include "engine_operations.h"
#include "engine_ports.h"
#include "engine_wire_reader.h"

// What one reply or stream message means, decoded per the wire's action byte.
struct EngineReply {
  enum class Kind { Value, Failure, EndOfStream };
  Kind kind = Kind::Failure;
  // For Failure: EngineException, EnginePanic or EngineProtocolError.
  std::shared_ptr<QException> failure;
};

// Reads the action byte; for action 0 calls `readValue` with the reader
// positioned at the payload (bytes left after the value are ignored). An
// error reply of an operation without error side is a protocol error that
// quotes the raw bytes. Any failure of `readValue` becomes a Failure.
EngineReply decodeEngineReply(const EngineOperationInfo& op, const EngineMessage& message,
                              const std::function<void(EngineWireReader&)>& readValue);

// The reply's last value, bytes, where they lie in `message` (which the
// reader reads from its first byte), valid while the message is; the reader
// stays at their start. Throws zv::wire::WireError when they are cut short.
QByteArrayView readEngineBytesView(EngineWireReader& reader, const EngineMessage& message);
