#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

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
  explicit PickAdmittingTcpServer(Refusal refusal) : refusal_(std::move(refusal)) {}

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  Refusal refusal_;
};

// Reads and drops what the guest sent so far (closing with it unread would
// be a reset that may overtake the answer), sends `answer` as far as the
// system takes it now, and closes `descriptor`.
void pickRefuseDescriptor(int descriptor, const QByteArray& answer);

}  // namespace zv
