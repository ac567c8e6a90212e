#include "online_service/stand_in_reachability.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zv::standin {

void probeTcpReachability(const QString& address, const QString& port, int timeoutMs,
                          std::function<void(const ReachabilityOutcome&)> done) {
  QHostAddress host;
  bool portOk = false;
  const uint portNumber = port.toUInt(&portOk);
  if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv6Protocol) {
    done({false, 0, QStringLiteral(" 外网不可达（不是有效的 IPv6 地址）")});
    return;
  }
  if (!portOk || portNumber == 0 || portNumber > 65535) {
    done({false, 0, QStringLiteral(" 外网不可达（端口无效）")});
    return;
  }
  auto* socket = new QTcpSocket;
  auto* timer = new QTimer(socket);
  struct Probe {
    std::function<void(const ReachabilityOutcome&)> done;
    QElapsedTimer clock;
    bool finished = false;
  };
  auto probe = std::make_shared<Probe>();
  probe->done = std::move(done);
  // Once: an abort below raises more of the socket's signals.
  const auto finish = [socket, probe](const ReachabilityOutcome& outcome) {
    if (probe->finished) return;
    probe->finished = true;
    socket->abort();
    socket->deleteLater();
    probe->done(outcome);
  };
  QObject::connect(socket, &QTcpSocket::connected, socket, [finish, probe] { finish({true, probe->clock.elapsed(), {}}); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish, portNumber] {
    finish({false, 0, QStringLiteral(" 外网不可达（端口 %1 无法连接）").arg(portNumber)});
  });
  QObject::connect(timer, &QTimer::timeout, socket,
                   [finish, portNumber] { finish({false, 0, QStringLiteral(" 外网不可达（端口 %1 连接超时）").arg(portNumber)}); });
  timer->setSingleShot(true);
  timer->start(timeoutMs);
  probe->clock.start();
  socket->connectToHost(host, quint16(portNumber));
}

}  // namespace zv::standin
