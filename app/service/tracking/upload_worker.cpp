/*
 * Sends queued events to the tracking service one batch at a time. Timer ticks, direct calls,
 * retries and flushes all go through upload(), which takes rows from the queue, posts them and
 * then removes them or raises their retry count. The shared State carries the two values that
 * steer this: a flag that admits one upload at a time, and a count of consecutive failures that
 * sets the retry delay and finally pauses sending. Continuations hold State by shared pointer and
 * never touch the worker itself.
 */
#include "service/tracking/upload_worker.h"

#include "service/tracking/tracking_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

namespace zv {

namespace {

// Takes the reply's text from "message" when that is a string, else from "msg":
// {"message":null,"msg":"busy"} gives "busy". With neither, the result is an empty string.
QString rejectionMessage(const QJsonObject& reply) {
  const QJsonValue m = reply.value(QStringLiteral("message"));
  if (m.isString()) return m.toString();
  return reply.value(QStringLiteral("msg")).toString();
}

}  // namespace

UploadWorker::UploadWorker(std::shared_ptr<LocalQueue> queue, std::shared_ptr<SamplingConfig> config, BaseUrl baseUrl)
    : state_(std::make_shared<State>()) {
  state_->queue = std::move(queue);
  state_->config = std::move(config);
  state_->baseUrl = std::move(baseUrl);
  // The application object is the context, so the action runs on its thread and is dropped once
  // the application is gone.
  state_->scheduler = [](int delayMs, std::function<void()> action) {
    QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(action));
  };
  // The slot captures the state and not the worker; with the timer as context, the connection ends
  // together with it.
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [state = state_] { upload(state); });
}

UploadWorker::~UploadWorker() { timer_.stop(); }

void UploadWorker::start() {
  timer_.stop();
  // At least one second: an interval of 0 would make the timer fire on every turn of the event
  // loop. The setting is read here only, so a changed interval needs another start().
  timer_.start(std::max(1, state_->config->flushIntervalSec) * 1000);
}

void UploadWorker::stop() { timer_.stop(); }

QFuture<void> UploadWorker::uploadBatch() { return upload(state_); }

QFuture<void> UploadWorker::upload(const std::shared_ptr<State>& state) {
  // The caller gets a finished future although the other upload is still running; flushStep
  // therefore checks the flag itself before it calls.
  if (state->uploading) return QtFuture::makeReadyFuture();
  if (state->failures >= kPauseAfterFailures) {
    qDebug().noquote() << QStringLiteral("[Tracking] paused: %1 consecutive failures, waiting for flush or restart")
                              .arg(state->failures);
    return QtFuture::makeReadyFuture();
  }
  // Set before the dequeue, so that a second call cannot pick up the same rows. The last
  // continuation clears it on success and after a caught exception alike.
  state->uploading = true;
  return state->queue->dequeue(state->config->batchSize)
      .then(QCoreApplication::instance(),
            [state](const QList<QueuedEvent>& rows) -> QFuture<void> {
              if (rows.isEmpty()) return QtFuture::makeReadyFuture();
              QJsonArray events;
              QList<qint64> ids;
              QList<qint64> undecodable;
              for (const QueuedEvent& row : rows) {
                const QJsonDocument doc = QJsonDocument::fromJson(row.payload.toUtf8());
                if (!doc.isObject()) {
                  // One broken row must not hold back every later event.
                  qDebug().noquote() << "[Tracking] dropping undecodable event" << row.eventId;
                  undecodable << row.id;
                  continue;
                }
                events.append(doc.object());
                ids << row.id;
              }
              QFuture<void> dropped = state->queue->removeByIds(undecodable);
              // With no row left to send, the batch ends with the removal and leaves the failure
              // count as it was.
              if (ids.isEmpty()) return dropped;
              return TrackingApiService(state->baseUrl())
                  .uploadBatch(events)
                  .then(QCoreApplication::instance(), [state, ids](const QJsonObject& reply) -> QFuture<void> {
                    if (TrackingApiService::isAccepted(reply)) {
                      // The count returns to zero only after the rows are gone; a removal that
                      // throws ends in onFailed and counts as a failure.
                      return state->queue->removeByIds(ids).then([state] { state->failures = 0; });
                    }
                    qDebug().noquote() << QStringLiteral("[Tracking] upload rejected: code=%1, msg=%2")
                                              .arg(reply.value(QStringLiteral("code")).toVariant().toString(),
                                                   rejectionMessage(reply));
                    return onUploadFail(state, ids);
                  })
                  .unwrap();
            })
      .unwrap()
      .onFailed([state](const std::exception& e) {
        qDebug().noquote() << "[Tracking] upload error:" << e.what();
        // An exception counts like a rejection but schedules no retry of its own here; the next
        // timer tick or call tries again.
        ++state->failures;
      })
      .then([state] { state->uploading = false; });
}

// Handles a rejected batch: the rows' retry counts are raised before rows over the limit are
// removed, so this attempt already counts, and only then is the next upload scheduled.
QFuture<void> UploadWorker::onUploadFail(const std::shared_ptr<State>& state, const QList<qint64>& ids) {
  ++state->failures;
  return state->queue->incrementRetry(ids)
      .then(QCoreApplication::instance(), [state] { return state->queue->removeExceededRetries(); })
      .unwrap()
      .then([state] {
        if (state->failures >= kPauseAfterFailures) return;
        // The count is at least 1 here and below the pause limit: a third failure gives 1 << 3 =
        // 8, so 8000 ms.
        const int delayMs = (1 << state->failures) * 1000;
        state->scheduler(delayMs, [state] { upload(state); });
      });
}

// Clears the failure count first, since upload() would otherwise return at once while paused. The
// future finishes the same way whether the queue was emptied or a failure ended the flush.
QFuture<void> UploadWorker::flushAll() {
  state_->failures = 0;
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> f = done->future();
  flushStep(state_, done);
  return f;
}

void UploadWorker::flushStep(const std::shared_ptr<State>& state, const std::shared_ptr<QPromise<void>>& done) {
  if (state->uploading) {
    // Another upload is running: ask again once it had time to finish.
    QTimer::singleShot(20, QCoreApplication::instance(), [state, done] { flushStep(state, done); });
    return;
  }
  state->queue->count()
      .then(QCoreApplication::instance(),
            [state, done](int rows) {
              if (rows == 0) {
                done->finish();
                return;
              }
              upload(state).then(QCoreApplication::instance(), [state, done] {
                // A failed batch ends the flush; going on would send the same rows again without
                // the retry delay.
                if (state->failures > 0) {
                  done->finish();
                  return;
                }
                // Yield to the event loop between batches.
                QTimer::singleShot(0, QCoreApplication::instance(), [state, done] { flushStep(state, done); });
              });
            })
      .onFailed([done](const std::exception& e) {
        qDebug().noquote() << "[Tracking] flush error:" << e.what();
        done->finish();
      });
}

}  // namespace zv
