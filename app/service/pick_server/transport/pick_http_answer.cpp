/*
 * Hands one request's answer to its connection, as bytes in memory or as a file stream, and drops
 * it silently once that request's serial is no longer open.
 */
#include "service/pick_server/transport/pick_http_answer.h"

#include "service/pick_server/transport/pick_file_stream.h"

namespace zv {

PickHttpAnswer::~PickHttpAnswer() {
  if (!done_ && connected()) text(PickHttpStatus::InternalServerError, QByteArrayLiteral("server"));
}

bool PickHttpAnswer::connected() const {
  return responder_.connection && responder_.connection->open(responder_.serial);
}

void PickHttpAnswer::send(PickHttpStatus status, const PickHttpHeaders& headers, const QByteArray& body) {
  done_ = true;
  if (!connected()) return;
  PickHttpConnection* c = responder_.connection;
  c->writeAnswer(responder_.serial, int(status), headers, body);
  // Must follow writeAnswer: while body bytes are still unsent, answered only notes itself and
  // runs again when the last one leaves.
  c->answered(responder_.serial);
}

void PickHttpAnswer::text(PickHttpStatus status, const QByteArray& body) {
  send(status, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain; charset=utf-8")}}, body);
}

void PickHttpAnswer::stream(PickHttpStatus status, const PickHttpHeaders& headers, std::unique_ptr<QFile> file) {
  done_ = true;
  if (!connected()) return;
  PickHttpConnection* c = responder_.connection;
  QByteArray head = c->answerHead(int(status), headers, file->size());
  // No answered call here: the stream makes it after the file's last byte.
  PickFileStream::start(c, responder_.serial, std::move(head), std::move(file));
}

}  // namespace zv
