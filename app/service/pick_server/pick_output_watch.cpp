#include "service/pick_server/pick_output_watch.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include "service/pick_server/pick_connection_caps.h"

namespace zv {

namespace {
constexpr int kLookMs = 1000;

qint64 leftToSend(QTcpSocket* socket) {
  qint64 left = socket->bytesToWrite();
  int unsent = 0;
  // Sent but not taken by the guest yet, or not sent at all.
  if (socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unsent) == 0) {
    left += unsent;
  }
  return left;
}

// The watches with something left, looked at once a second.
class Ticker : public QObject {
 public:
  // Made with the first watch that waits, freed with the application;
  // null once freed.
  static Ticker* get(bool make) {
    static QPointer<Ticker> ticker;
    if (!ticker && make) ticker = new Ticker(QCoreApplication::instance());
    return ticker;
  }
  void add(PickOutputWatch* w) {
    watches_.insert(w);
    if (!timer_.isActive()) timer_.start();
  }
  void remove(PickOutputWatch* w) { watches_.remove(w); }

 private:
  explicit Ticker(QObject* parent) : QObject(parent) {
    timer_.setInterval(kLookMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const QSet<PickOutputWatch*> now = watches_;
      for (PickOutputWatch* w : now) {
        if (watches_.contains(w)) w->look();
      }
      if (watches_.isEmpty()) timer_.stop();
    });
  }
  QTimer timer_;
  QSet<PickOutputWatch*> watches_;
};
}  // namespace

PickOutputWatch::PickOutputWatch(QTcpSocket* socket) : QObject(socket), socket_(socket) {
  connect(socket, &QTcpSocket::bytesWritten, this, &PickOutputWatch::look);
}

PickOutputWatch::~PickOutputWatch() {
  if (Ticker* t = Ticker::get(false)) t->remove(this);
}

qint64 PickOutputWatch::settledSince(int standMs) const {
  if (left_ == 0) return kSettled;
  const qint64 stood = moved_at_ + standMs;
  return stood <= PickConnectionCaps::now() ? stood : PickCappedConnection::kBusy;
}

void PickOutputWatch::look() {
  const qint64 left = socket_->state() == QAbstractSocket::ConnectedState ? leftToSend(socket_) : 0;
  if (left != left_) {
    left_ = left;
    moved_at_ = PickConnectionCaps::now();
  }
  if (left_ > 0) {
    Ticker::get(true)->add(this);
  } else if (Ticker* t = Ticker::get(false)) {
    t->remove(this);
  }
}

}  // namespace zv
