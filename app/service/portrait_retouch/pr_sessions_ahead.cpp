#include "service/portrait_retouch/pr_sessions_ahead.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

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

void PrSessionsAhead::setPhotos(QList<PrAheadPhoto> photos, QList<qint64> shown) {
  stopped_ = false;
  photos_ = std::move(photos);
  const auto ahead = [this](const PrAheadPhoto& d) {
    return std::any_of(photos_.begin(), photos_.end(), [&](const PrAheadPhoto& p) { return samePhoto(p, d); });
  };
  // A photo that moved away unseen gives its memory back; it is prepared
  // again when it comes back ahead. The photos shown keep their sessions.
  for (const PrAheadPhoto& d : done_)
    if (!ahead(d) && !shown.contains(d.id)) release(d.id);
  done_.removeIf([&](const PrAheadPhoto& d) { return !ahead(d); });
  // The user jumped away from the photo being opened.
  if (busy_ && opening_ && !cancelled_ && !ahead(*busy_) && !shown.contains(busy_->id)) {
    qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (ahead) stopped imageId=" << busy_->id;
    cancelled_ = true;
    release(busy_->id);
  }
  poke();
}

void PrSessionsAhead::releaseAll() {
  stop();
  if (busy_ && opening_) {
    cancelled_ = true;
    release(busy_->id);
  }
}

void PrSessionsAhead::yieldTo(qint64 shown) {
  if (!busy_ || !opening_ || cancelled_ || busy_->id == shown) return;
  qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (ahead) stopped for the photo shown, imageId="
                     << busy_->id;
  cancelled_ = true;
  release(busy_->id);
}

void PrSessionsAhead::release(qint64 id) {
  engine_.releasePreviewSession(id).onFailed([](const std::exception&) {});
}

void PrSessionsAhead::stop() {
  stopped_ = true;
  photos_.clear();
  rest_.stop();
  for (const PrAheadPhoto& d : std::exchange(done_, {})) release(d.id);
}

void PrSessionsAhead::poke() {
  if (stopped_) return;
  if (!busy_) rest_.start(kRestMs);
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
    rest_.start(kBusyRetryMs);  // and the preview pokes when its work ends
    return;
  }
  const auto next = std::find_if(photos_.begin(), photos_.end(), [this](const PrAheadPhoto& p) {
    return !std::any_of(done_.begin(), done_.end(), [&](const PrAheadPhoto& d) { return samePhoto(d, p); });
  });
  if (next == photos_.end()) return;
  busy_ = *next;
  opening_ = true;
  cancelled_ = false;
  const PrAheadPhoto photo = *busy_;
  qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (ahead) imageId=" << photo.id;
  // On the application's loop rather than this object's: a session that
  // opens after the page closed is released all the same.
  QObject* loop = QCoreApplication::instance() ? static_cast<QObject*>(QCoreApplication::instance()) : this;
  RetouchPreviewEngine* engine = &engine_;
  engine_.initPreviewSessionAhead(photo.id, photo.path)
      .then(loop,
            [self = QPointer<PrSessionsAhead>(this), engine, photo](const PrPreviewBlock&) {
              if (!self) {
                engine->releasePreviewSession(photo.id).onFailed([](const std::exception&) {});
                return;
              }
              self->opened(photo, true);
            })
      .onFailed(loop, [self = QPointer<PrSessionsAhead>(this), photo](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("预备预览会话失败: ") + QString::fromUtf8(e.what());
        if (self) self->opened(photo, false);
      });
}

void PrSessionsAhead::opened(const PrAheadPhoto& photo, bool ok) {
  // Stopped, and not asked for meanwhile (a switch to it waits for this
  // opening and then uses its session), or an export that wants the memory
  // back: a session stored before the stop reached the engine goes.
  const bool wanted = !openWaiters_.isEmpty();
  const bool given_back = stopped_ || (cancelled_ && !wanted);
  settleOpening();
  if (given_back) {
    if (ok) release(photo.id);
    return finish();  // not prepared: it is opened again when it is ahead again
  }
  attempted(photo);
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
  cancelled_ = false;
  if (!stopped_) rest_.start(kRestMs);
}

}  // namespace zv

#include "moc_pr_sessions_ahead.cpp"
