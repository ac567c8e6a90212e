#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "service/model/async_task.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class FaceClusterService;
}

namespace zv::ogp {

// What a clustering run of prepared faces reports back.
struct OgpClusterRunHooks {
  std::function<bool()> isCancelled;
  // (shown, total) of a progress item with a total of at least 1.
  std::function<void(quint64 shown, quint64 total)> onStep;
  // Why the run gave nothing; never called for a cancel.
  std::function<void(const QString& reason)> onFailure;
};

// Clusters prepared faces (threshold 0.6): none when cancelled, when the
// engine fails, reports no success, or finds no face. `noFaceReason` gives
// the text for the last case.
AsyncTask<std::optional<bridge::ClusterResult>> runOgpClusterStep(FaceClusterService& faces,
                                                                  std::vector<bridge::ImageFaceResult> merged,
                                                                  OgpClusterRunHooks hooks,
                                                                  std::function<QString()> noFaceReason);

// "正在分类人脸（shown/total）" with shown = current + 1 clamped to 1..total.
quint64 ogpClusterShownStep(quint64 current, quint64 total);

}  // namespace zv::ogp
