// What of the delivery folder a guest may reach, decided on the file
// system's own terms: canonical paths, no links out, no hidden entries.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// The cleaned path of `rel` below `root`, or none when `rel` has a ".."
// segment, is absolute or names a drive. Only a lexical step: the target
// is checked again once it is known to exist (inspectDeliveryTarget).
std::optional<QString> resolveDeliveryPath(const QString& root, const QString& rel);

// Folders no project may deliver: "/", the home folder and its ancestors,
// and the system's own folders with everything below them.
bool isRefusedDeliveryRoot(const QString& path);

struct DeliveryTarget {
  enum Kind { kBadPath, kNotFound, kFolder, kFile };
  Kind kind = kNotFound;
  QString path;  // canonical
  qint64 size = 0;
};
// Blocking: the target of `rel` below `root`. A link leading outside the
// root is kBadPath; a hidden or system entry on the way is kNotFound.
DeliveryTarget inspectDeliveryTarget(const QString& root, const QString& rel);

struct DeliveryEntry {
  QString name;
  bool isDir = false;
  qint64 size = 0;
  qint64 mtimeMs = 0;
};
// Blocking: the folder's entries without links, hidden or system ones;
// folders first, then by lower-case name.
QList<DeliveryEntry> listDeliveryFolder(const QString& folder);

// "rel" split at "/" and "\".
QStringList deliveryRelSegments(const QString& rel);

}  // namespace zv
