/*
 * Rethrows the captured exception to pick its text by type; a null pointer or another type gets
 * the fixed text.
 */
#include "common/system/panic_text.hpp"

namespace zv::system {

std::string panic_payload_text(std::exception_ptr fault) {
  try {
    if (fault) std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "未知 panic";
  } catch (...) {
  }
  return "未知 panic";
}

}  // namespace zv::system
