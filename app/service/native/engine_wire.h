#pragma once

#include <QtGlobal>

class EngineBinding;

// The handle exports of the engine, looked up on first use.
class EngineWire {
 public:
  explicit EngineWire(EngineBinding& binding) : binding_(binding) {}
  void retain(quint64 objectId);
  void release(quint64 objectId);

 private:
  EngineBinding& binding_;
};
