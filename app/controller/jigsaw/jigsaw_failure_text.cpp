#include "controller/jigsaw/jigsaw_failure_text.h"

#include <stdexcept>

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
  } catch (const std::runtime_error& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("未知错误");
}

}  // namespace zv::jigsaw
