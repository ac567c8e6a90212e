#include "engine_ports.h"

#include "engine_message_release.h"

#include <QMetaObject>

EngineMessage::EngineMessage(const ZvMessage& m)
    : holder_(std::make_shared<Holder>(m.data, m.length, m.holder, m.release)) {}

EngineMessage::Holder::~Holder() { releaseEngineMessage(release, engineHolder); }

EnginePorts& EnginePorts::instance() {
  // Never destroyed: engine threads may post while the process exits.
  static auto* ports = new EnginePorts();
  return *ports;
}

qint64 EnginePorts::open(QObject* context, Handler handler) {
  std::lock_guard lock(mutex_);
  const qint64 port = nextPort_++;
  ports_.emplace(port, Port{context, std::make_shared<Handler>(std::move(handler))});
  return port;
}

void EnginePorts::close(qint64 port) {
  std::lock_guard lock(mutex_);
  ports_.erase(port);
}

bool EnginePorts::isOpen(qint64 port) const {
  std::lock_guard lock(mutex_);
  return ports_.count(port) != 0;
}

qint64 EnginePorts::openOnPoster(Handler handler) {
  std::lock_guard lock(mutex_);
  const qint64 port = nextPort_++;
  ports_.emplace(port, Port{nullptr, std::make_shared<Handler>(std::move(handler)), true});
  return port;
}

std::shared_ptr<EnginePorts::Handler> EnginePorts::handlerFor(qint64 port) const {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : it->second.handler;
}

bool EnginePorts::post(int64_t port, ZvMessage* message) {
  EnginePorts& self = instance();
  QPointer<QObject> context;
  std::shared_ptr<Handler> onPoster;
  {
    std::lock_guard lock(self.mutex_);
    auto it = self.ports_.find(port);
    if (it == self.ports_.end()) return false;
    if (it->second.onPoster) {
      onPoster = it->second.handler;
    } else {
      if (it->second.context.isNull()) return false;
      context = it->second.context;
    }
  }
  // From here the application owns the message; it is released when the
  // last copy of `held` goes, delivered or not.
  EngineMessage held(*message);
  if (onPoster) {
    (*onPoster)(port, held);
    return true;
  }
  QMetaObject::invokeMethod(
      context.data(),
      [port, held] {
        // The handler is looked up at delivery: a port closed meanwhile
        // drops the message.
        if (auto handler = EnginePorts::instance().handlerFor(port)) (*handler)(port, held);
      },
      Qt::QueuedConnection);
  // Ownership was taken above either way, so the engine must not free it.
  return true;
}
