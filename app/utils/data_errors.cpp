#include "utils/data_errors.h"

namespace zv {

DataError::DataError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString errorText(const std::exception& error) {
  if (const auto* data = dynamic_cast<const DataError*>(&error)) return data->message().trimmed();
  return QString::fromUtf8(error.what()).trimmed();
}

}  // namespace zv
