/*
 * Holds a list controller's bus subscriptions and decides when it may be deleted. Each
 * subscription is stored with the handle the bus returned, so closing can undo exactly those.
 * Unfinished futures are counted in running_, and whichever comes last, the release request or the
 * final finish, schedules the deletion.
 */
#include "controller/project_list/project_list_controller_base.h"

#include <QFutureWatcher>
#include <QPointer>

namespace zv {

bool projectIdOfPayload(const std::any& payload, qint64* id) {
  // any_cast never converts between integer types, so each is matched exactly; any other payload
  // leaves *id untouched.
  if (payload.type() == typeid(qint64)) *id = std::any_cast<qint64>(payload);
  else if (payload.type() == typeid(int)) *id = std::any_cast<int>(payload);
  else return false;
  return true;
}

ProjectListControllerBase::ProjectListControllerBase(QObject* parent) : QObject(parent) {}

ProjectListControllerBase::~ProjectListControllerBase() { onClose(); }

void ProjectListControllerBase::onClose() {
  // Clearing afterwards makes a second call harmless, as when the destructor follows release().
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
}

void ProjectListControllerBase::release() {
  onClose();
  setParent(nullptr);
  release_requested_ = true;
  if (running_ == 0) deleteLater();
}

void ProjectListControllerBase::track(QFuture<void> f) {
  if (f.isFinished()) return;
  ++running_;
  auto* watcher = new QFutureWatcher<void>();
  // The watcher outlives a controller deleted outright (not released).
  QPointer<ProjectListControllerBase> self(this);
  connect(watcher, &QFutureWatcherBase::finished, watcher, [self, watcher] {
    watcher->deleteLater();
    // With two futures running at release(), the first finish leaves 1 and the second reaches 0
    // and deletes.
    if (self && --self->running_ == 0 && self->release_requested_) self->deleteLater();
  });
  watcher->setFuture(f);
}

void ProjectListControllerBase::listen(const char* event, std::function<void(qint64 projectId)> onId) {
  listenPayload(event, [onId = std::move(onId)](const std::any& payload) {
    qint64 id = 0;
    if (projectIdOfPayload(payload, &id)) onId(id);
  });
}

void ProjectListControllerBase::listenPayload(const char* event, EventBus::Listener onPayload) {
  const QString name = QString::fromLatin1(event);
  listeners_ << qMakePair(name, bus().on(name, std::move(onPayload)));
}

}  // namespace zv

#include "moc_project_list_controller_base.cpp"
