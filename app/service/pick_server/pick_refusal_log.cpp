/*
 * Keeps one entry per key and kind, holding when its minute began and how many events came after
 * the written line. count() either raises that number or writes a line and begins a new minute;
 * the timer's flushDue() and the final flush() write the numbers no later event has carried out.
 */
#include "service/pick_server/pick_refusal_log.h"

#include <QDebug>

namespace zv {

namespace {
// Past this many keys and kinds a quiet one is forgotten at once rather
// than at the next check: an IPv6 prefix holds many keys.
constexpr qsizetype kCheckAbove = 4096;
constexpr int kCheckEveryMs = 10'000;
}  // namespace

PickRefusalLog::PickRefusalLog(QString tag, Clock clock) : tag_(std::move(tag)), clock_(std::move(clock)) {
  started_.start();
  if (!clock_) clock_ = [this] { return started_.elapsed(); };
  due_.setInterval(kCheckEveryMs);
  // The timer is also the connection's context, so the lambda cannot run once the timer is gone.
  QObject::connect(&due_, &QTimer::timeout, &due_, [this] { flushDue(); });
}

PickRefusalLog::~PickRefusalLog() { flush(); }

void PickRefusalLog::write(const Entry& entry, const QString& countNote, int count) const {
  QString text = QStringLiteral("[%1] %2").arg(tag_, entry.line);
  if (count > 0) text += countNote.arg(count);
  if (entry.warning) {
    qWarning().noquote() << text;
  } else {
    qInfo().noquote() << text;
  }
}

bool PickRefusalLog::count(const QString& key, const QString& kind, const QString& line, bool warning) {
  const qint64 now = clock_();
  const QString id = key + QLatin1Char(' ') + kind;
  auto it = entries_.find(id);
  if (it != entries_.end() && now - it->since < kWindowMs) {
    ++it->more;
    return false;
  }
  // Taken before the entry is overwritten below, as the new line reports the old minute's count.
  const int before = it == entries_.end() ? 0 : it->more;
  if (it == entries_.end()) {
    // The sweep may erase entries, so it runs before the insert that sets the iterator used below.
    if (entries_.size() >= kCheckAbove) flushDue();
    it = entries_.insert(id, Entry{});
  }
  *it = Entry{now, 0, line, warning};
  write(*it, QStringLiteral("（此前一分钟内另有 %1 次）"), before);
  if (!due_.isActive()) due_.start();
  return true;
}

bool PickRefusalLog::refused(const QString& address, int status, const QByteArray& what) {
  const QString kind = QString::number(status) + QLatin1Char(' ') + QString::fromLatin1(what);
  return count(address, kind, QStringLiteral("已拒绝 %1: %2").arg(address, kind), true);
}

void PickRefusalLog::flushDue() {
  const qint64 now = clock_();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->since < kWindowMs) {
      ++it;
      continue;
    }
    // Its only line is already out, so nothing is lost by forgetting it.
    if (it->more == 0) {
      it = entries_.erase(it);
      continue;
    }
    // Its count is written now, so the minute from now is counted anew and
    // gets no second line.
    write(*it, QStringLiteral("（此后一分钟内另有 %1 次）"), it->more);
    it->since = now;
    it->more = 0;
    ++it;
  }
  // An empty log needs no wakeups; the next line written starts the timer again.
  if (entries_.isEmpty()) due_.stop();
}

void PickRefusalLog::flush() {
  for (const Entry& e : std::as_const(entries_)) {
    if (e.more > 0) write(e, QStringLiteral("（此后一分钟内另有 %1 次）"), e.more);
  }
  entries_.clear();
  due_.stop();
}

}  // namespace zv
