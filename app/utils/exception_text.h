// The message of a caught failure, for logs and user texts.
#pragma once

#include <QString>

#include <exception>

namespace zv {

// what() of a standard exception as UTF-8, else `fallback`; an empty
// pointer also gives `fallback`.
QString exceptionText(const std::exception_ptr& error, const QString& fallback = QStringLiteral("未知错误"));

}  // namespace zv
