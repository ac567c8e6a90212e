/*
 * Rethrows a captured exception to find its type and turns its text into the "GPU panic" error.
 */
#include "portrait_retouching/gpu/compute/fault_guard.hpp"

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"

namespace zv::gpu::ops {

// A null pointer, an empty what() or another thrown type leaves "unknown".
Error gpu_panic_error(std::exception_ptr fault) {
  std::string message = "unknown";
  try {
    if (fault) std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    if (e.what() && *e.what()) message = e.what();
  } catch (const std::string& s) {
    message = s;
  } catch (const char* s) {
    if (s) message = s;
  } catch (...) {
  }
  return make_error("GPU panic: " + message, "gpu_panic");
}

}  // namespace zv::gpu::ops
