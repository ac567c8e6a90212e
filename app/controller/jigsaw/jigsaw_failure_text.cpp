#include "controller/jigsaw/jigsaw_failure_text.h"

#include <QUnhandledException>

#include <stdexcept>

#include "service/errors/error_format.h"
#include "service/native/engine_errors.h"

namespace zv::jigsaw {

QString jigsawFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EngineException& e) {
    return e.message();
  } catch (const EnginePanic& e) {
    return e.message();
  } catch (const EngineStateError& e) {
    return e.message();
  } catch (const EngineProtocolError& e) {
    return e.message();
  } catch (const QUnhandledException& e) {
    // A worker's own exception, wrapped by the future that carried it.
    if (e.exception()) return jigsawFailureText(e.exception());
  } catch (...) {
  }
  return formatUserError(failure);
}

}  // namespace zv::jigsaw
