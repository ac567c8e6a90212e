#pragma once

#include <QByteArray>

namespace zv {

// The statuses the HTTP port answers with.
enum class PickHttpStatus : int {
  Ok = 200,
  BadRequest = 400,
  Forbidden = 403,
  NotFound = 404,
  RequestTimeout = 408,
  PayloadTooLarge = 413,
  UriTooLong = 414,
  RequestHeaderFieldsTooLarge = 431,
  InternalServerError = 500,
  ServiceUnavailable = 503,
  HttpVersionNotSupported = 505,
};

// "HTTP/1.1 <code> <reason>" without the line end.
QByteArray pickHttpStatusLine(int status);
// A whole short plain-text answer after which the connection closes.
QByteArray pickHttpClosingAnswer(int status, const QByteArray& body);

}  // namespace zv
