// One HTTP answer that may be written after waits: a guest that hung up
// meanwhile is simply not answered.
#pragma once

#include <QByteArray>
#include <QFile>

#include <memory>

#include "service/pick_server/transport/pick_http_connection.h"
#include "service/pick_server/transport/pick_http_status.h"

namespace zv {

class PickHttpAnswer {
 public:
  explicit PickHttpAnswer(PickHttpResponder&& responder) : responder_(std::move(responder)) { responder.connection = nullptr; }
  // An answer dropped unwritten (a fault of a route) still ends its
  // request, with 500, so the connection is never left waiting.
  ~PickHttpAnswer();
  PickHttpAnswer(const PickHttpAnswer&) = delete;
  PickHttpAnswer& operator=(const PickHttpAnswer&) = delete;

  bool connected() const;

  // Status, headers, Content-Length and the body.
  void send(PickHttpStatus status, const PickHttpHeaders& headers, const QByteArray& body);
  void text(PickHttpStatus status, const QByteArray& body);
  // Status and headers, then the open file's bytes streamed as the guest
  // reads them.
  void stream(PickHttpStatus status, const PickHttpHeaders& headers, std::unique_ptr<QFile> file);

 private:
  PickHttpResponder responder_;
  bool done_ = false;
};

}  // namespace zv
