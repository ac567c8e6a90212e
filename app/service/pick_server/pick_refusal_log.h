#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

namespace zv {

// What guests make the pick server log (refusals, handshakes, attaches),
// counted so that a flood never becomes a flood of log lines: one line for
// each kind, guest key and minute. The first of a minute is written at
// once; how many more came in that minute goes on the next line of its
// kind and key, or on a line of its own once the minute is over (checked
// every few seconds while an event loop runs) and at flush.
class PickRefusalLog {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, never going back
  static constexpr qint64 kWindowMs = 60'000;

  explicit PickRefusalLog(QString tag, Clock clock = {});
  // Flushes.
  ~PickRefusalLog();
  PickRefusalLog(const PickRefusalLog&) = delete;
  PickRefusalLog& operator=(const PickRefusalLog&) = delete;

  // Records one event of `kind` (a fixed text of this program's, never
  // the guest's own bytes) from `key`; writes `line`, after the tag, when
  // it is the first of its kind and key this minute. True when written.
  // Written as information; refusals as warnings.
  bool noted(const QString& key, const QString& kind, const QString& line) { return count(key, kind, line, false); }
  // A refusal of `address` with `status` for `what` (a short English word
  // of the status's reason; the two make its kind).
  bool refused(const QString& address, int status, const QByteArray& what);
  // Writes the count of every minute that is over and had more than its
  // first line, and forgets the keys that were quiet for a minute.
  void flushDue();
  // Writes every count held back, the minute over or not, and forgets all.
  void flush();

 private:
  struct Entry {
    qint64 since = 0;  // when its minute began
    int more = 0;      // after the minute's first line
    QString line;      // that first line
    bool warning = false;
  };
  bool count(const QString& key, const QString& kind, const QString& line, bool warning);
  void write(const Entry& entry, const QString& countNote, int count) const;

  QString tag_;
  Clock clock_;
  QElapsedTimer started_;
  QHash<QString, Entry> entries_;
  QTimer due_;
};

}  // namespace zv
