#pragma once

#include <QString>

namespace zv {

// Where a face table keeps the recognition feature: after the box and its
// confidence (the detected faces), or before the box (a target person's
// reference face).
enum class FaceFeatureAt { afterBox, beforeBox };

// The column list of a table of detected faces: [head] (the id and the
// links, each line ending in ",\n"), the face box with its confidence, the
// feature "feature BLOB NOT NULL" where [feature] says, the five landmarks,
// then [tail] (more columns or constraints, starting with ",\n"). The text is
// stored as it is in the schema, so it must not change for existing tables.
QString faceTableBody(const QString& head, FaceFeatureAt feature, const QString& tail = {});

}  // namespace zv
