#include "controller/jigsaw/jigsaw_failure_text.h"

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
  } catch (...) {
  }
  return formatUserError(failure);
}

}  // namespace zv::jigsaw
