/*
 * Turns the engine's text replies into QString futures; a failed call skips the conversion and
 * passes its exception on.
 */
#include "bridge_operations.h"

#include "engine_call.h"

namespace {

QString toQString(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QFuture<QString> testFfi() { return engineCall<EngineOp::test_ffi>().then(&toQString); }

QFuture<QString> getVersion() { return engineCall<EngineOp::get_version>().then(&toQString); }
