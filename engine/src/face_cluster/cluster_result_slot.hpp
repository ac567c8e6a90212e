#pragma once

// The process-wide slot where face batches and reclustering leave their
// ClusterResult for the application to take once.

#include <string>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster::service {

void store_cluster_result(bridge::ClusterResult result);
// Success false, the text as message, everything else empty.
void store_failed_cluster_result(const std::string& text);
// Takes the stored result out; "没有可用的聚类结果" when there is none.
Result<bridge::ClusterResult> take_cluster_result();

}  // namespace zv::face_cluster::service
