#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

namespace zv {

// Refusals of guests, logged at most once a minute for each address (a
// guest key) and kind of refusal: a flood of bad requests must not become
// a flood of log lines. The line says how many more of that kind the
// address had in the minute before.
class PickRefusalLog {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, never going back
  explicit PickRefusalLog(QString tag, Clock clock = {});

  // Records one refusal of `address` with `status` for `what` (a short
  // English word of the status's reason; the two make its kind); true when
  // it was written to the log.
  bool refused(const QString& address, int status, const QByteArray& what);

 private:
  struct Entry {
    qint64 loggedAt = 0;
    int since = 0;  // refused since the last line
  };
  void forgetStale(qint64 now);

  QString tag_;
  Clock clock_;
  QElapsedTimer started_;
  QHash<QString, Entry> entries_;
};

}  // namespace zv
