#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "zorvik/bridge/bridge_abi.h"

// One message posted by the engine, held in place; the engine's release
// routine runs when the last copy goes.
class EngineMessage {
 public:
  EngineMessage() = default;
  explicit EngineMessage(const ZvMessage& m);
  const uint8_t* data() const { return holder_ ? holder_->data : nullptr; }
  qint64 size() const { return holder_ ? holder_->length : 0; }

 private:
  struct Holder {
    Holder(const uint8_t* d, qint64 n, void* h, ZvMessageRelease r) : data(d), length(n), engineHolder(h), release(r) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    const uint8_t* data;
    qint64 length;
    void* engineHolder;
    ZvMessageRelease release;
    ~Holder();
  };
  std::shared_ptr<Holder> holder_;
};

// The application's receive ports: a port number names a handler that runs
// on its context object's thread, one message at a time, in posting order.
class EnginePorts {
 public:
  using Handler = std::function<void(qint64 port, const EngineMessage&)>;

  static EnginePorts& instance();

  qint64 open(QObject* context, Handler handler);
  // A port whose handler runs on the posting engine thread before post
  // returns: for a reply whose reading should take no time of the interface
  // thread (a large picture copied out of the engine's buffer). The handler
  // hands its result to a context itself.
  qint64 openOnPoster(Handler handler);
  // Messages not yet delivered are dropped; later posts are refused.
  void close(qint64 port);
  bool isOpen(qint64 port) const;

  // The posting function registered in the engine; any thread.
  static bool post(int64_t port, ZvMessage* message);

 private:
  struct Port {
    QPointer<QObject> context;
    std::shared_ptr<Handler> handler;
    bool onPoster = false;
  };
  std::shared_ptr<Handler> handlerFor(qint64 port) const;

  mutable std::mutex mutex_;
  std::unordered_map<qint64, Port> ports_;
  qint64 nextPort_ = 1;
};
