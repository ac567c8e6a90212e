// Errors of the backend client that reach the caller as exceptions of a
// failed QFuture (the network and HTTP failures arrive as envelopes instead).
#pragma once

#include <QString>

#include <stdexcept>

namespace zv {

// A reply that cannot be used: not a JSON object, no text `code`, or `data`
// of the wrong shape. `userMessage` is the Chinese text for the screen.
class ApiTypeError : public std::runtime_error {
 public:
  explicit ApiTypeError(const QString& detail)
      : std::runtime_error(detail.toStdString()), detail_(detail) {}
  QString detail() const { return detail_; }
  static QString userMessage() { return QStringLiteral("服务器返回的数据无法识别\n请稍后重试"); }

 private:
  QString detail_;
};

// The Chinese text to show for any exception that a backend future failed with.
QString userTextOfBackendError(const std::exception& e);

}  // namespace zv
