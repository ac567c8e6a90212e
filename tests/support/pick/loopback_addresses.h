// Addresses on the loopback interface for one test, removed after it: the
// sources of a flood from many guests (needs network administration).
#pragma once

#include <QProcess>
#include <QStringList>
#include <QThread>

namespace zv {

class LoopbackAddresses {
 public:
  // Tries again after a refusal: another test adding or removing its own
  // addresses at the same moment can make one batch fail.
  bool add(const QStringList& addresses) {
    added_ = addresses;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (run(QStringLiteral("add"))) return true;
      run(QStringLiteral("del"));
      QThread::msleep(200);
    }
    return false;
  }
  ~LoopbackAddresses() {
    if (!added_.isEmpty()) run(QStringLiteral("del"));
  }

 private:
  bool run(const QString& verb) {
    QByteArray batch;
    for (const QString& a : added_) batch += QStringLiteral("addr %1 %2/128 dev lo%3\n").arg(verb, a, verb == QLatin1String("add") ? QStringLiteral(" nodad") : QString()).toLatin1();
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
    ip.write(batch);
    ip.closeWriteChannel();
    return ip.waitForFinished(30000) && ip.exitCode() == 0;
  }
  QStringList added_;
};

}  // namespace zv
