#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>

#include "engine_operations.h"

// The opened engine library and its exports, each looked up by name on first
// use and kept. The resolver is injectable so tests can stand in for a
// library.
class EngineBinding {
 public:
  using Resolver = std::function<void*(const char* name)>;

  EngineBinding(Resolver resolver, QString description);

  // Opens the library at `path`; throws EngineStateError with the loader's
  // text when it cannot be opened.
  static EngineBinding open(const QString& path);

  // Throws EngineStateError naming the export and the library when missing.
  void* lookup(const char* name);

  template <typename Fn>
  Fn function(const char* name) {
    return reinterpret_cast<Fn>(lookup(name));
  }

  const QString& description() const { return description_; }

  // Exports the call machinery uses.
  qint32 contentHash();
  quint32 operationListDigest();
  uint8_t* vecNew(qint32 length);
  uint8_t* vecResize(uint8_t* data, qint32 oldLength, qint32 newLength);
  void vecFree(uint8_t* data, qint32 length);
  void dispatch(qint32 id, qint64 port, uint8_t* data, qint32 capacity, qint32 written);

 private:
  // The exports every call goes through, looked up once: a call then costs
  // no lock and no name lookup.
  struct CallExports {
    std::atomic<void*> vecNew{nullptr};
    std::atomic<void*> vecResize{nullptr};
    std::atomic<void*> vecFree{nullptr};
    std::atomic<void*> dispatch{nullptr};
  };
  template <typename Fn>
  Fn callExport(std::atomic<void*>& slot, const char* name) {
    void* fn = slot.load(std::memory_order_acquire);
    if (fn == nullptr) {
      fn = lookup(name);
      slot.store(fn, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(fn);
  }

  Resolver resolver_;
  QString description_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::unordered_map<std::string, void*>> cache_ =
      std::make_shared<std::unordered_map<std::string, void*>>();
  std::shared_ptr<CallExports> callExports_ = std::make_shared<CallExports>();
};
