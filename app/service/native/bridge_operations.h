#pragma once

#include <QFuture>
#include <QString>

// The bridge's own operations: the self-test (always "FFI OK") and the
// engine's version text. Both throw EngineStateError at once while the
// engine is not bound.
QFuture<QString> testFfi();
QFuture<QString> getVersion();
