// A group-photo project's detail controller as the benchmarks open it.
#pragma once

#include <QFuture>

#include <memory>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "event_loop_wait.hpp"

namespace zv::bench {

// The detail of [project] over [db] with its models and packs taken as
// ready, its data loaded; [db] outlives it.
inline std::unique_ptr<ogp::OgpProjectDetailController> open_ready_detail(const ogp::OgpProject& project,
                                                                          AppDatabase* db) {
  ogp::OgpDetailServices s;
  s.database = db;
  s.basicModelsReady = [] { return true; };
  s.waitPackReady = [](const QString&) { return QtFuture::makeReadyFuture(); };
  auto detail = std::make_unique<ogp::OgpProjectDetailController>(project, s);
  await_turning(detail->initData());
  return detail;
}

}  // namespace zv::bench
