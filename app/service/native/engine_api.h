#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "engine_binding.h"
#include "engine_errors.h"
#include "engine_operations.h"
#include "engine_ports.h"
#include "engine_queued_promise.h"
#include "engine_reply.h"
#include "engine_stream_sink.h"
#include "engine_wire.h"
#include "engine_wire_writer.h"

// The application's side of every engine call: encode the arguments into an
// engine buffer, dispatch with a single-use reply port, decode the one reply
// on the event loop (a picture's bytes on the engine's thread). Calls have no time-out and cannot be cancelled; any
// number may be in flight.
class EngineApiImpl {
 public:
  using ArgWriter = std::function<void(EngineWireWriter&)>;
  template <typename T>
  using ValueReader = std::function<T(EngineWireReader&)>;

  EngineApiImpl(EngineBinding binding, QObject* context);

  EngineBinding& binding() { return binding_; }
  EngineWire& wire() { return wire_; }

  // Reads the value with the reply at hand, so that a large blob can be
  // read where it lies (readEngineBytesView).
  template <typename T>
  using ReplyReader = std::function<T(EngineWireReader&, const EngineMessage&)>;

  // A plain call. `read` decodes the success payload (unused for void).
  // Encoding failures throw synchronously; engine failures fail the future
  // with EngineException, EnginePanic or EngineProtocolError.
  template <typename T>
  QFuture<T> call(EngineOp op, const ArgWriter& write, ValueReader<T> read = {}) {
    ReplyReader<T> withReply;
    if (read) withReply = [read = std::move(read)](EngineWireReader& r, const EngineMessage&) { return read(r); };
    return callReadingReply<T>(op, write, std::move(withReply));
  }

  // Where a plain call's reply is read: on the context's thread, or on the
  // engine thread that posts it, which keeps a large copy off the
  // interface thread. Either way the future is fulfilled on the context's
  // thread, so continuations without a context of their own run there.
  enum class ReadOn { context, poster };

  // The same with the reply at hand.
  template <typename T>
  QFuture<T> callReadingReply(EngineOp op, const ArgWriter& write, ReplyReader<T> read,
                              ReadOn readOn = ReadOn::context) {
    const EngineOperationInfo& info = engineOperationInfo(op);
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    using Held = std::conditional_t<std::is_void_v<T>, int, T>;
    // Reads the message; the result is settled apart, on the context's thread.
    const auto readReply = [read, &info](const EngineMessage& m, std::optional<Held>& value) {
      return decodeEngineReply(info, m, [&](EngineWireReader& r) {
        if constexpr (std::is_void_v<T>) {
          value = 0;
        } else {
          value = read(r, m);
        }
      });
    };
    const auto settle = [](QPromise<T>& p, const EngineReply& reply, std::optional<Held>& value) {
      if (reply.kind == EngineReply::Kind::Value) {
        if constexpr (!std::is_void_v<T>) p.addResult(std::move(*value));
      } else if (reply.kind == EngineReply::Kind::EndOfStream) {
        p.setException(EngineProtocolError(QStringLiteral("end of stream on a reply port")));
      } else {
        p.setException(*reply.failure);
      }
      p.finish();
    };
    qint64 port = 0;
    if (readOn == ReadOn::context) {
      port = EnginePorts::instance().open(
          context_, [promise, readReply, settle](qint64 replyPort, const EngineMessage& m) {
            EnginePorts::instance().close(replyPort);
            std::optional<Held> value;
            settle(*promise, readReply(m, value), value);
          });
    } else {
      port = EnginePorts::instance().openOnPoster(
          [promise, readReply, settle, context = QPointer<QObject>(context_)](qint64 replyPort, const EngineMessage& m) {
            EnginePorts::instance().close(replyPort);
            auto value = std::make_shared<std::optional<Held>>();
            auto reply = std::make_shared<EngineReply>(readReply(m, *value));
            if (!context) return;  // as a port whose context went: the call never ends
            QMetaObject::invokeMethod(
                context.data(),
                [promise = EngineQueuedPromise<QPromise<T>>(promise), reply, value, settle] {
                  settle(*promise, *reply, *value);
                },
                Qt::QueuedConnection);
          });
    }
    dispatchOrThrow(op, port, write);
    return promise->future();
  }

  // A streaming call: `write` places the sink among the arguments; the
  // returned future carries the progress items (see EngineStreamSink).
  template <typename Item>
  QFuture<Item> stream(EngineOp op, const std::function<void(EngineWireWriter&, EngineStreamSinkBase&)>& write,
                       ValueReader<Item> readItem) {
    const EngineOperationInfo& info = engineOperationInfo(op);
    auto sink = std::make_shared<EngineStreamSink<Item>>(info, context_, std::move(readItem));
    const qint64 port = EnginePorts::instance().open(context_, [sink, &info](qint64 replyPort, const EngineMessage& m) {
      EnginePorts::instance().close(replyPort);
      // The call's own value is not read: long operations keep their results
      // in engine slots that a take operation fetches.
      sink->onCallReply(decodeEngineReply(info, m, [](EngineWireReader&) {}));
    });
    try {
      dispatchOrThrow(op, port, [&](EngineWireWriter& w) { write(w, *sink); });
    } catch (...) {
      sink->abandon();
      throw;
    }
    return sink->future();
  }

 private:
  // Encodes and dispatches; on an encoding failure closes the reply port and
  // rethrows (nothing reached the engine).
  void dispatchOrThrow(EngineOp op, qint64 port, const ArgWriter& write);

  EngineBinding binding_;
  QObject* context_;
  EngineWire wire_;
};
