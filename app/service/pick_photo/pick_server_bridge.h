#pragma once

#include <QtGlobal>

namespace zv {

// What the local pick server offers the desktop side: passing desktop
// changes on to the remote pickers attached to a project.
class PickServerSink {
 public:
  virtual ~PickServerSink() = default;
  // A fresh snapshot of the project to its pages.
  virtual void afterProjectStructureChange(qint64 projectId) = 0;
  // The current row of one photo to its project's pages.
  virtual void afterImageChange(qint64 projectId, qint64 imageId) = 0;
  // A link's token, validity or project changed: pages whose token no
  // longer holds are closed.
  virtual void afterTokenChange(qint64 projectId) { Q_UNUSED(projectId); }
};

// The desktop's hooks into the local pick server. Each does nothing while
// no server is registered.
class PickServerBridge {
 public:
  // The running server, or none; the caller keeps it alive while set.
  static void setSink(PickServerSink* sink);
  static bool isRegistered();

  static void afterProjectStructureChange(qint64 projectId);
  static void afterImageChange(qint64 projectId, qint64 imageId);
  // The photo's row to its project's pages, without waiting.
  static void broadcastImageRow(qint64 projectId, qint64 imageId);
  // After a pick link was revoked, its validity changed or its project was
  // deleted.
  static void afterTokenChange(qint64 projectId);
};

}  // namespace zv
