#pragma once

#include <QString>

#include <functional>

namespace zv {

// Process-wide error hooks: critical and fatal messages of the Qt framework
// are reported as framework crashes after being printed as usual; an
// exception that escapes to std::terminate is reported as a platform error
// unless the AI-engine handler takes it.
void installErrorHooks();

// Returns true when the error text names an AI-engine failure and has been
// recorded as such; set by the user-error-text layer once it exists.
using AiEngineErrorHandler = std::function<bool(const QString& text, const QString& stack)>;
void setAiEngineErrorHandler(AiEngineErrorHandler handler);

// What the uncaught-error hook does with one error; exposed for tests.
// True when handled (an AI-engine failure), false when reported as a crash.
bool handleUncaughtError(const QString& text, const QString& stack);

}  // namespace zv
