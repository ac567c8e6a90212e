#pragma once

#include <QSet>
#include <QString>

namespace zv {

// The one cleaning of a user-given name (person, scene, project) into a
// file or folder name, shared by every export and copy: the characters
// < > : " / \ | ? * and control characters become "_", every run of white
// space one "_", the ends are trimmed, an empty result becomes `fallback`,
// a leading "." becomes "_" and trailing dots become "_" (so ".", ".." and
// names the file system would shorten never name a folder).
QString sanitizeExportName(const QString& name, const QString& fallback);

// `name`, or `name` + "_2", "_3", ... whichever is first not in `used`;
// the answer is added to `used`.
QString uniqueExportName(const QString& name, QSet<QString>& used);

// Whether `path` lies strictly inside `root`, compared on cleaned absolute
// paths and, for the parts that exist, on canonical ones (so a link or a
// ".." cannot lead outside).
bool isStrictlyInside(const QString& root, const QString& path);

// The cleaned absolute path with its existing part made canonical (links
// resolved); two paths naming one folder compare equal.
QString resolvedPath(const QString& path);

}  // namespace zv
