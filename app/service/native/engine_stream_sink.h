#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

#include "engine_operations.h"
#include "engine_ports.h"
#include "engine_reply.h"

// The untyped part of a progress sink: its receive port, opened when the
// sink is written into the arguments.
class EngineStreamSinkBase {
 public:
  virtual ~EngineStreamSinkBase() = default;
  virtual qint64 openPort() = 0;
};

// The progress stream of one call, delivered as a QFuture with one result
// per item. Items are buffered in the future, so a late listener still sees
// every item. The stream ends when the engine's end-of-stream message and the
// call's own reply have both arrived; a failed reply (error or fault) is put
// on the stream and ends it at once, as does an error on the sink's port.
// Cancelling the future closes the port at the next message.
template <typename Item>
class EngineStreamSink : public EngineStreamSinkBase,
                         public std::enable_shared_from_this<EngineStreamSink<Item>> {
 public:
  using ItemReader = std::function<Item(EngineWireReader&)>;

  EngineStreamSink(const EngineOperationInfo& op, QObject* context, ItemReader readItem)
      : op_(op), context_(context), readItem_(std::move(readItem)) {
    promise_.start();
  }

  QFuture<Item> future() { return promise_.future(); }

  qint64 openPort() override {
    if (port_ != 0) return port_;
    // The port's handler keeps the sink alive until the stream ends.
    auto self = this->shared_from_this();
    port_ = EnginePorts::instance().open(context_, [self](qint64, const EngineMessage& m) { self->onItem(m); });
    return port_;
  }

  // The call's own reply, handed over by the call machinery.
  void onCallReply(const EngineReply& reply) {
    if (finished_) return;
    if (reply.kind == EngineReply::Kind::Failure) return fail(*reply.failure);
    replyArrived_ = true;
    if (endArrived_) finish();
  }

  // Encoding failed: nothing will ever arrive.
  void abandon() { finish(); }

 private:
  void onItem(const EngineMessage& m) {
    if (finished_) return;
    if (promise_.isCanceled()) return finish();
    Item item{};
    const EngineReply reply = decodeEngineReply(op_, m, [&](EngineWireReader& r) { item = readItem_(r); });
    switch (reply.kind) {
      case EngineReply::Kind::Value:
        promise_.addResult(std::move(item));
        break;
      case EngineReply::Kind::EndOfStream:
        endArrived_ = true;
        if (replyArrived_) finish();
        break;
      case EngineReply::Kind::Failure:
        fail(*reply.failure);
        break;
    }
  }

  void fail(const QException& e) {
    promise_.setException(e);
    finish();
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    promise_.finish();
    if (port_ != 0) EnginePorts::instance().close(port_);  // drops the handler's hold on this sink
  }

  const EngineOperationInfo& op_;
  QObject* context_;
  ItemReader readItem_;
  QPromise<Item> promise_;
  qint64 port_ = 0;
  bool endArrived_ = false;
  bool replyArrived_ = false;
  bool finished_ = false;
};
