/*
 * Writes one answer through responder_ in wire order: begin() puts out the status line and
 * headers, send() adds a body held in memory, and text() is send() with a plain-text type.
 */
#include "service/pick_server/pick_http_answer.h"

namespace zv {

// `length` is promised before any body is written, so a caller using begin() alone must follow it
// with exactly that many bytes.
void PickHttpAnswer::begin(QHttpServerResponder::StatusCode status, const PickHttpHeaders& headers, qint64 length) {
  if (!connected()) return;
  responder_.writeStatusLine(status);
  for (const auto& [key, value] : headers) responder_.writeHeader(key, value);
  responder_.writeHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
  responder_.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(length));
  responder_.writeBody(QByteArrayLiteral(""));
}

void PickHttpAnswer::send(QHttpServerResponder::StatusCode status, const PickHttpHeaders& headers,
                          const QByteArray& body) {
  if (!connected()) return;
  begin(status, headers, body.size());
  if (!body.isEmpty()) responder_.writeBody(body);
}

void PickHttpAnswer::text(QHttpServerResponder::StatusCode status, const QByteArray& body) {
  send(status, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain; charset=utf-8")}}, body);
}

}  // namespace zv
