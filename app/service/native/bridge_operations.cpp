#include "bridge_operations.h"

#include "engine_lib.h"

namespace {

QString readText(EngineWireReader& r) { return r.readString(); }

}  // namespace

QFuture<QString> testFfi() {
  return engineApi().call<QString>(EngineOp::test_ffi, [](EngineWireWriter&) {}, &readText);
}

QFuture<QString> getVersion() {
  return engineApi().call<QString>(EngineOp::get_version, [](EngineWireWriter&) {}, &readText);
}
