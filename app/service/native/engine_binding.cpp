/*
 * Loads the engine library and turns its export names into callable function pointers. Names are
 * resolved in lookup, which keeps what it finds in a map under a mutex. The buffer and dispatch
 * exports first try an atomic slot and reach lookup only while that slot is empty. Map, mutex and
 * slots are held by shared pointers, so copies of a binding share what any of them has resolved.
 */
#include "engine_binding.h"

#include <dlfcn.h>

#include "engine_errors.h"

EngineBinding::EngineBinding(Resolver resolver, QString description)
    : resolver_(std::move(resolver)), description_(std::move(description)) {}

EngineBinding EngineBinding::open(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  // The library stays loaded for the life of the process.
  void* handle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message once read, so the pointer is fetched once and then tested.
    const char* why = dlerror();
    throw EngineStateError(QStringLiteral("failed to open %1: %2").arg(path, QString::fromLocal8Bit(why ? why : "")));
  }
  return EngineBinding([handle](const char* name) { return dlsym(handle, name); },
                       QStringLiteral("by open(%1)").arg(path));
}

void* EngineBinding::lookup(const char* name) {
  // The lock is held across the resolver call too, so two threads asking for one new name resolve
  // it once.
  std::lock_guard lock(*mutex_);
  auto it = cache_->find(name);
  if (it != cache_->end()) return it->second;
  void* fn = resolver_(name);
  // A missing export is not cached: the next lookup of that name asks the resolver again and
  // throws again if it is still absent.
  if (fn == nullptr) {
    throw EngineStateError(QStringLiteral("engine export %1 not found in library %2")
                               .arg(QString::fromLatin1(name), description_));
  }
  cache_->emplace(name, fn);
  return fn;
}

qint32 EngineBinding::contentHash() { return function<int32_t (*)()>("engine_content_hash")(); }

quint32 EngineBinding::operationListDigest() {
  return function<uint32_t (*)()>("engine_operation_list_digest")();
}

uint8_t* EngineBinding::vecNew(qint32 length) {
  return callExport<uint8_t* (*)(int32_t)>(callExports_->vecNew, "engine_vec_new")(length);
}

uint8_t* EngineBinding::vecResize(uint8_t* data, qint32 oldLength, qint32 newLength) {
  return callExport<uint8_t* (*)(uint8_t*, int32_t, int32_t)>(callExports_->vecResize, "engine_vec_resize")(
      data, oldLength, newLength);
}

void EngineBinding::vecFree(uint8_t* data, qint32 length) {
  callExport<void (*)(uint8_t*, int32_t)>(callExports_->vecFree, "engine_vec_free")(data, length);
}

void EngineBinding::dispatch(qint32 id, qint64 port, uint8_t* data, qint32 capacity, qint32 written) {
  callExport<void (*)(int32_t, int64_t, uint8_t*, int32_t, int32_t)>(callExports_->dispatch, "engine_dispatch")(
      id, port, data, capacity, written);
}
