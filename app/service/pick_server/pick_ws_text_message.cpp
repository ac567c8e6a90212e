#include "service/pick_server/pick_ws_text_message.h"

#include <QTcpSocket>
#include <QWebSocket>

#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/transport/pick_socket_send.h"

namespace zv {

PickWsTextMessage::PickWsTextMessage(QByteArray utf8) : utf8_(std::move(utf8)), header_(frameHeader(utf8_.size())) {}

QByteArray PickWsTextMessage::frameHeader(qint64 size) {
  QByteArray h;
  h.reserve(10);
  h += char(0x81);  // final fragment, text
  if (size < 126) {
    h += char(size);
    return h;
  }
  const int lengthBytes = size <= 0xFFFF ? 2 : 8;
  h += char(lengthBytes == 2 ? 126 : 127);
  for (int i = lengthBytes - 1; i >= 0; --i) h += char((quint64(size) >> (8 * i)) & 0xFF);
  return h;
}

void PickWsTextMessage::sendTo(QWebSocket* socket, QTcpSocket* transport) const {
  if (!socket || !socket->isValid()) return;
  if (transport && transport->state() == QAbstractSocket::ConnectedState) {
    // Straight to the system while nothing waits: the socket's queue, and
    // a block of its own for each page, only for what the system does not
    // take (see pickSendNow).
    if (pickSendNow(*transport, header_, utf8_)) {
      if (PickOutputWatch* output = PickOutputWatch::of(transport)) output->look();
    }
    return;
  }
  if (!text_) text_ = QString::fromUtf8(utf8_);
  socket->sendTextMessage(*text_);
}

}  // namespace zv
