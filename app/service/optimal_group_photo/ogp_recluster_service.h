#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace zv {
class AppDatabase;
class FaceClusterService;
}  // namespace zv

namespace zv::ogp {

struct OgpReclusterCallbacks {
  // Polled between steps; a yes inside the write transaction rolls it back.
  std::function<bool()> isCancelled;
  std::function<void(double fraction, const QString& text)> onProgress;
};

// Clusters every stored face of the project again, without new detection,
// and rewrites faces and clusters in one transaction, the replacement pairs
// carried over. True when rewritten or when the project has no photo;
// false on a cancel or any failure of the clustering (no message); errors
// inside the transaction propagate.
QFuture<bool> reclusterFromCachedFaces(AppDatabase& db, FaceClusterService& faces, qint64 projectId,
                                       OgpReclusterCallbacks callbacks);

// The progress fraction of a clustering step: shown ÷ total × 0.58 + 0.12.
double ogpReclusterStepFraction(quint64 shown, quint64 total);

}  // namespace zv::ogp
