/*
 * Turns exceptions into trimmed text, from a DataError's own message or any other std::exception's
 * what().
 */
#include "utils/data_errors.h"

namespace zv {

// The header declares message_ before utf8_, and that order matters: utf8_ is built from it.
DataError::DataError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString errorText(const std::exception& error) {
  if (const auto* data = dynamic_cast<const DataError*>(&error)) return data->message().trimmed();
  return QString::fromUtf8(error.what()).trimmed();
}

QString errorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

}  // namespace zv
