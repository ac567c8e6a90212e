/*
 * Turns a status code into HTTP/1.1 answer text, the closing answer building on the status line;
 * sending is left to the caller.
 */
#include "service/pick_server/transport/pick_http_status.h"

#include <utility>

namespace zv {

QByteArray pickHttpStatusLine(int status) {
  // A status added to the enum needs its reason here too, else it goes out as "Unknown".
  static const std::pair<int, const char*> kReasons[] = {
      {200, "OK"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {408, "Request Timeout"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
      {505, "HTTP Version Not Supported"},
  };
  const char* reason = "Unknown";
  for (const auto& [code, text] : kReasons) {
    if (code == status) reason = text;
  }
  return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason;
}

QByteArray pickHttpClosingAnswer(int status, const QByteArray& body) {
  // The length counts bytes, not characters, as UTF-8 needs: "method" gives 6, an empty body 0.
  return pickHttpStatusLine(status) + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace zv
