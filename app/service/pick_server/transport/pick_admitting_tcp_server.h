#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <functional>

namespace zv {

// A listening socket that asks before it makes a socket object: a guest
// refused is answered and closed on its bare descriptor. Each socket
// object watches its descriptor with the event loop, which walks every
// descriptor it watches to add or drop one: with thousands held, a flood's
// refusals would cost that walk twice or more each.
class PickAdmittingTcpServer : public QTcpServer {
 public:
  // What is done with a guest at the door: refused with an answer, or let
  // in, as one whose first request, waiting already, showed the link.
  struct Door {
    QByteArray refusal;
    bool link = false;
  };
  // The door for a guest from `peer` on `descriptor` (nothing read from it).
  using Refusal = std::function<Door(const QHostAddress& peer, int descriptor)>;
  // Set on a socket let in as showing the link.
  static constexpr const char* kLinkProperty = "zvPickShowedLink";
  explicit PickAdmittingTcpServer(Refusal refusal);
  // How long it waits to accept again once the system could not hand it a
  // connection (no descriptor or memory left): Qt stops accepting for good
  // then, and the port would stay deaf while the server reads as running.
  static constexpr int kAcceptRetryMs = 250;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  Refusal refusal_;
  QTimer retry_;
};

// What the port's log says when the system could not hand it a connection.
QString pickAcceptFailedLine(QAbstractSocket::SocketError error);

// Reads and drops what the guest sent so far (closing with it unread would
// be a reset that may overtake the answer), sends `answer` as far as the
// system takes it now, and closes `descriptor`.
void pickRefuseDescriptor(int descriptor, const QByteArray& answer);

}  // namespace zv
