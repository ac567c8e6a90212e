/*
 * Turns one engine message into an EngineReply: a value, an end of stream or a failure holding an
 * exception. The first byte picks the case, and the caller's readValue decodes the rest of a
 * successful reply. Exceptions derived from std::exception that are thrown while decoding become
 * failures too.
 */
#include "engine_reply.h"

#include <string>

#include "engine_errors.h"

namespace {

EngineReply failure(std::shared_ptr<QException> e) { return EngineReply{EngineReply::Kind::Failure, std::move(e)}; }

}  // namespace

// The view points into the message's own buffer without copying, so a copy of the message must
// outlive it. The reader is left at the first content byte.
QByteArrayView readEngineBytesView(EngineWireReader& reader, const EngineMessage& message) {
  const std::int32_t n = reader.i32();
  if (n <= 0) return {};
  // Negative counts have returned already, so the cast cannot wrap. With 6 bytes left, a count of
  // 6 passes and 7 throws.
  if (std::size_t(n) > reader.remaining()) throw zv::wire::WireError("bytes cut short: " + std::to_string(n));
  return QByteArrayView(reinterpret_cast<const char*>(message.data()) + reader.position(), qsizetype(n));
}

EngineReply decodeEngineReply(const EngineOperationInfo& op, const EngineMessage& message,
                              const std::function<void(EngineWireReader&)>& readValue) {
  try {
    EngineWireReader reader(message.data(), message.size());
    const quint8 action = reader.u8();
    switch (action) {
      case ZV_ACTION_OK:
        readValue(reader);
        return EngineReply{EngineReply::Kind::Value, nullptr};
      case ZV_ACTION_ERROR:
        if (!op.fallible) {
          // The whole message, action byte included, goes into the text as spaced hex, such as "01
          // ff".
          const QByteArray raw(reinterpret_cast<const char*>(message.data()), message.size());
          return failure(std::make_shared<EngineProtocolError>(
              QStringLiteral("error reply for %1, which has no error type: %2")
                  .arg(QString::fromLatin1(op.name.data(), qsizetype(op.name.size())),
                       QString::fromLatin1(raw.toHex(' ')))));
        }
        return failure(std::make_shared<EngineException>(QString::fromStdString(reader.string())));
      case ZV_ACTION_END_OF_STREAM:
        return EngineReply{EngineReply::Kind::EndOfStream, nullptr};
      case ZV_ACTION_FAULT:
        return failure(std::make_shared<EnginePanic>(QString::fromStdString(reader.string())));
      default:
        return failure(std::make_shared<EngineProtocolError>(
            QStringLiteral("unsupported engine message action %1").arg(action)));
    }
  } catch (const QException& e) {
    // clone keeps the concrete type, which a copy through the base would lose. This handler must
    // stay ahead of the next, since QException is itself a std::exception.
    return failure(std::shared_ptr<QException>(e.clone()));
  } catch (const std::exception& e) {
    // A reply that does not follow the wire format.
    return failure(std::make_shared<EngineProtocolError>(QStringLiteral("engine reply: %1").arg(e.what())));
  }
}
