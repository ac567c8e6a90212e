#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <any>
#include <functional>

#include "utils/event_bus.h"

namespace zv {

// What every tool's project list shares: the changed() signal, the bus
// listeners it holds from onInit to onClose, and the count of operations
// still running that release() waits for, since they go on touching the
// controller after each await.
class ProjectListControllerBase : public QObject {
  Q_OBJECT
 public:
  explicit ProjectListControllerBase(QObject* parent = nullptr);
  ~ProjectListControllerBase() override;

  void onClose();
  // For an owner that goes away: closes, leaves the parent and deletes
  // itself once the operations still running have finished.
  void release();

 signals:
  void changed();

 protected:
  // Counts `f` as running until it finishes.
  void track(QFuture<void> f);
  template <typename T>
  QFuture<T> tracked(QFuture<T> f) {
    track(QFuture<void>(f));
    return f;
  }
  // Calls `onId` with the project id each `event` carries, until onClose.
  void listen(const char* event, std::function<void(qint64 projectId)> onId);
  // The same with every payload, ids or not.
  void listenPayload(const char* event, EventBus::Listener onPayload);

 private:
  QList<QPair<QString, EventBus::Handle>> listeners_;
  int running_ = 0;
  bool release_requested_ = false;
};

// The project id an event carries, as qint64 or int.
bool projectIdOfPayload(const std::any& payload, qint64* id);

}  // namespace zv
