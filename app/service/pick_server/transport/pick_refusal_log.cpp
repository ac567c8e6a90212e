/*
 * Thins repeated events to a few log lines per kind and minute. Both noted and refused end in
 * count, which either writes the line or raises a counter; endMinute turns counters into lines,
 * called by count when an event finds the minute over, or by the timer through flushDue. The timer
 * runs only while kinds_ holds something.
 */
#include "service/pick_server/transport/pick_refusal_log.h"

#include <QDebug>

namespace zv {

namespace {
constexpr int kCheckEveryMs = 10'000;
const QString kAfter = QStringLiteral("（此后一分钟内另有 %1 次）");
const QString kBefore = QStringLiteral("（此前一分钟内另有 %1 次）");
}  // namespace

PickRefusalLog::PickRefusalLog(QString tag, Clock clock) : tag_(std::move(tag)), clock_(std::move(clock)) {
  started_.start();
  // The lambda keeps this, which stays valid because the log can't be copied or moved.
  if (!clock_) clock_ = [this] { return started_.elapsed(); };
  due_.setInterval(kCheckEveryMs);
  QObject::connect(&due_, &QTimer::timeout, &due_, [this] { flushDue(); });
}

PickRefusalLog::~PickRefusalLog() { flush(); }

void PickRefusalLog::write(const QString& line, bool warning) const {
  const QString text = QStringLiteral("[%1] %2").arg(tag_, line);
  if (warning) {
    qWarning().noquote() << text;
  } else {
    qInfo().noquote() << text;
  }
}

void PickRefusalLog::endMinute(Kind& kind, qint64 now, const QString* keepingQuiet) {
  for (auto it = kind.named.begin(); it != kind.named.end();) {
    if (it->more == 0) {
      it = (keepingQuiet && it.key() == *keepingQuiet) ? std::next(it) : kind.named.erase(it);
      continue;
    }
    // Its own next line says it, when it comes now.
    if (keepingQuiet && it.key() == *keepingQuiet) {
      ++it;
      continue;
    }
    write(it->line + kAfter.arg(it->more), kind.warning);
    // A key that repeated stays named, so its next event is counted, not written, until a minute
    // passes without one.
    it->more = 0;
    ++it;
  }
  if (kind.rest > 0) {
    write(QStringLiteral("%1: 一分钟内另有 %2 次来自其他来源").arg(kind.label).arg(kind.rest), kind.warning);
  }
  kind.rest = 0;
  kind.since = now;
}

bool PickRefusalLog::count(const QString& key, const QString& kind, const QString& line, const QString& label,
                           bool warning) {
  const qint64 now = clock_();
  auto it = kinds_.find(kind);
  if (it == kinds_.end()) it = kinds_.insert(kind, Kind{now, warning, label, {}, 0});
  Kind& k = *it;
  int before = 0;
  if (now - k.since >= kWindowMs) {
    endMinute(k, now, &key);
    // With 1,001 repeats held, the new line carries 1,001. Erasing the entry also leaves a free
    // place, so the size check below can't turn this key away and lose that number.
    if (const auto named = k.named.find(key); named != k.named.end()) {
      // Its count goes on its new line.
      before = named->more;
      k.named.erase(named);
    }
  } else if (const auto named = k.named.find(key); named != k.named.end()) {
    ++named->more;
    return false;
  }
  if (!due_.isActive()) due_.start();
  // A fourth key is not stored, only added to rest, so many keys take no more memory.
  if (k.named.size() >= kNamedKeys) {
    ++k.rest;
    return false;
  }
  k.named.insert(key, Named{0, line});
  write(before > 0 ? line + kBefore.arg(before) : line, warning);
  return true;
}

bool PickRefusalLog::refused(const QString& address, int status, const QByteArray& what) {
  const QString kind = QString::number(status) + QLatin1Char(' ') + QString::fromLatin1(what);
  return count(address, kind, QStringLiteral("已拒绝 %1: %2").arg(address, kind), QStringLiteral("已拒绝 ") + kind, true);
}

void PickRefusalLog::flushDue() {
  const qint64 now = clock_();
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    if (now - it->since >= kWindowMs) endMinute(*it, now, nullptr);
    // A kind goes once no key is named and rest is zero; inside its minute it still has names.
    it = it->named.isEmpty() && it->rest == 0 ? kinds_.erase(it) : std::next(it);
  }
  if (kinds_.isEmpty()) due_.stop();
}

void PickRefusalLog::flush() {
  for (Kind& k : kinds_) {
    for (const Named& n : std::as_const(k.named)) {
      if (n.more > 0) write(n.line + kAfter.arg(n.more), k.warning);
    }
    if (k.rest > 0) write(QStringLiteral("%1: 一分钟内另有 %2 次来自其他来源").arg(k.label).arg(k.rest), k.warning);
  }
  kinds_.clear();
  due_.stop();
}

}  // namespace zv
