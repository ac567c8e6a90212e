#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

namespace zv {

// What guests make the pick server log (refusals, handshakes, attaches),
// counted so that a flood never becomes a flood of log lines, however many
// keys it comes from: each kind has its minute, in which the first few
// guest keys get one line each, written at once; how many more came from
// each of them goes on the next line of its kind and key, or on a line of
// its own once the minute is over (checked every few seconds while an
// event loop runs) and at flush; what came from every other key that
// minute is one line of its count. What it holds is bounded by the kinds,
// not by the keys.
class PickRefusalLog {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, never going back
  static constexpr qint64 kWindowMs = 60'000;

  explicit PickRefusalLog(QString tag, Clock clock = {});
  // Its timer goes with `owner` to another thread (moveToThread); for a
  // log that is a member of a QObject.
  void followOwner(QObject* owner) { due_.setParent(owner); }
  // Flushes.
  ~PickRefusalLog();
  PickRefusalLog(const PickRefusalLog&) = delete;
  PickRefusalLog& operator=(const PickRefusalLog&) = delete;

  // Records one event of `kind` (a fixed text of this program's, never
  // the guest's own bytes) from `key`; writes `line`, after the tag, when
  // it is the first of its kind and key this minute. True when written.
  // Written as information; refusals as warnings.
  bool noted(const QString& key, const QString& kind, const QString& line) { return count(key, kind, line, kind, false); }
  // A refusal of `address` with `status` for `what` (a short English word
  // of the status's reason; the two make its kind).
  bool refused(const QString& address, int status, const QByteArray& what);
  // Writes the count of every minute that is over and had more than its
  // first line, and forgets the keys that were quiet for a minute.
  void flushDue();
  // Writes every count held back, the minute over or not, and forgets all.
  void flush();

 private:
  // Keys a kind's minute names, at most.
  static constexpr int kNamedKeys = 3;
  struct Named {
    int more = 0;  // after its first line this minute
    QString line;  // that first line
  };
  struct Kind {
    qint64 since = 0;  // when its minute began
    bool warning = false;
    QString label;  // what a count of the rest says it counts
    QHash<QString, Named> named;
    qint64 rest = 0;  // from keys not named, this minute
  };
  bool count(const QString& key, const QString& kind, const QString& line, const QString& label, bool warning);
  void write(const QString& line, bool warning) const;
  // Writes the minute's counts, then starts the next minute holding only
  // the named keys that were still heard (a quiet one is forgotten).
  void endMinute(Kind& kind, qint64 now, const QString* keepingQuiet);

  QString tag_;
  Clock clock_;
  QElapsedTimer started_;
  QHash<QString, Kind> kinds_;
  QTimer due_;
};

}  // namespace zv
