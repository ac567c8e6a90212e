#include "service/api/api_error.h"

#include "storage/key_value_store.h"

namespace zv {

QString userTextOfBackendError(const std::exception& e) {
  if (dynamic_cast<const ApiTypeError*>(&e)) return ApiTypeError::userMessage();
  if (dynamic_cast<const StorageNotOpenError*>(&e)) return StorageNotOpenError::text();
  const QString text = QString::fromUtf8(e.what());
  return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

}  // namespace zv
