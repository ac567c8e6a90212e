#include "service/portrait_retouch/pr_sessions_ahead.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace zv {

namespace {

bool samePhoto(const PrAheadPhoto& a, const PrAheadPhoto& b) { return a.id == b.id && a.path == b.path; }

}  // namespace

PrSessionsAhead::PrSessionsAhead(RetouchPreviewEngine& engine, std::function<bool()> idle, QObject* parent)
    : QObject(parent), engine_(engine), idle_(std::move(idle)) {
  rest_.setSingleShot(true);
  rest_.setInterval(kRestMs);
  connect(&rest_, &QTimer::timeout, this, &PrSessionsAhead::startNext);
}

void PrSessionsAhead::setPhotos(QList<PrAheadPhoto> photos) {
  stopped_ = false;
  photos_ = std::move(photos);
  // A photo that moved away may have had its session closed by the engine
  // since: it is prepared again when it comes back ahead.
  done_.removeIf([this](const PrAheadPhoto& d) {
    return std::none_of(photos_.begin(), photos_.end(), [&](const PrAheadPhoto& p) { return samePhoto(p, d); });
  });
  poke();
}

void PrSessionsAhead::stop() {
  stopped_ = true;
  photos_.clear();
  done_.clear();
  rest_.stop();
}

void PrSessionsAhead::poke() {
  if (stopped_) return;
  if (!busy_) rest_.start();
}

std::optional<QFuture<void>> PrSessionsAhead::openingOf(qint64 id, const QString& path) {
  if (!opening_ || !busy_ || busy_->id != id || busy_->path != path) return std::nullopt;
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  openWaiters_.append(waiter);
  return waiter->future();
}

std::optional<qint64> PrSessionsAhead::preparing() const {
  return busy_ ? std::optional<qint64>(busy_->id) : std::nullopt;
}

bool PrSessionsAhead::prepared(qint64 id) const {
  return std::any_of(done_.begin(), done_.end(), [&](const PrAheadPhoto& p) { return p.id == id; });
}

void PrSessionsAhead::startNext() {
  if (busy_) return;
  if (idle_ && !idle_()) {
    rest_.start();  // and the preview pokes when its work ends
    return;
  }
  const auto next = std::find_if(photos_.begin(), photos_.end(), [this](const PrAheadPhoto& p) {
    return !std::any_of(done_.begin(), done_.end(), [&](const PrAheadPhoto& d) { return samePhoto(d, p); });
  });
  if (next == photos_.end()) return;
  busy_ = *next;
  opening_ = true;
  const PrAheadPhoto photo = *busy_;
  qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (ahead) imageId=" << photo.id;
  engine_.initPreviewSession(photo.id, photo.path)
      .then(this,
            [this, photo](const PrPreviewBlock&) {
              settleOpening();
              // Opened into an export that asked for the memory back.
              if (stopped_) engine_.releasePreviewSession(photo.id).onFailed([](const std::exception&) {});
              attempted(photo);
            })
      .onFailed(this, [this, photo](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("预备预览会话失败: ") + QString::fromUtf8(e.what());
        settleOpening();
        attempted(photo);
      });
}

void PrSessionsAhead::settleOpening() {
  opening_ = false;
  for (const auto& w : std::exchange(openWaiters_, {})) w->finish();
}

void PrSessionsAhead::attempted(const PrAheadPhoto& photo) {
  if (stopped_) return finish();
  // Not tried again for the same photo: the engine keeps the session open
  // (until it closes old ones itself), and after a failure the switch to
  // the photo opens it for itself and reports what fails.
  done_.removeIf([&](const PrAheadPhoto& d) { return d.id == photo.id; });
  done_.append(photo);
  finish();
}

void PrSessionsAhead::finish() {
  busy_.reset();
  if (!stopped_) rest_.start();
}

}  // namespace zv

#include "moc_pr_sessions_ahead.cpp"
