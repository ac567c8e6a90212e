/*
 * Rethrows the stored exception so that the catch clauses can tell its type and read its message.
 */
#include "utils/exception_text.h"

namespace zv {

QString exceptionText(const std::exception_ptr& error, const QString& fallback) {
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return fallback;
  }
}

}  // namespace zv
