#include "service/pick_server/pick_refusal_log.h"

#include <QDebug>

namespace zv {

namespace {
constexpr qint64 kWindowMs = 60'000;
constexpr qsizetype kForgetAbove = 4096;
}  // namespace

PickRefusalLog::PickRefusalLog(QString tag, Clock clock) : tag_(std::move(tag)), clock_(std::move(clock)) {
  started_.start();
  if (!clock_) clock_ = [this] { return started_.elapsed(); };
}

void PickRefusalLog::forgetStale(qint64 now) {
  // Many addresses (an IPv6 prefix is large) must not grow the table
  // without end; an entry past its window tells nothing more.
  if (entries_.size() < kForgetAbove) return;
  entries_.removeIf([now](const QHash<QString, Entry>::iterator it) { return now - it->loggedAt >= kWindowMs; });
}

bool PickRefusalLog::refused(const QString& address, int status, const QByteArray& what) {
  const qint64 now = clock_();
  const QString key = address + QLatin1Char(' ') + QString::number(status) + QLatin1Char(' ') + QString::fromLatin1(what);
  auto it = entries_.find(key);
  if (it != entries_.end() && now - it->loggedAt < kWindowMs) {
    ++it->since;
    return false;
  }
  const int before = it == entries_.end() ? 0 : it->since;
  if (it == entries_.end()) {
    forgetStale(now);
    it = entries_.insert(key, Entry{});
  }
  it->loggedAt = now;
  it->since = 0;
  QString line = QStringLiteral("[%1] 已拒绝 %2: %3 %4").arg(tag_, address).arg(status).arg(QString::fromLatin1(what));
  if (before > 0) line += QStringLiteral("（此前一分钟内另有 %1 次）").arg(before);
  qWarning().noquote() << line;
  return true;
}

}  // namespace zv
