// A group-photo project and its detail controller as the benchmarks open them.
#pragma once

#include <QFuture>

#include <memory>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "utils/app_paths.h"
#include "event_loop_wait.hpp"

namespace zv::bench {

// A fresh project named "bench" stored in [db], the projects' root made first.
inline ogp::OgpProject create_bench_project(AppDatabase& db) {
  AppPaths::ensureOgpProjectsRootExists();
  ogp::OgpProjectRepository projects(db);
  return *await_turning(projects.getProject(await_turning(projects.createProject(QStringLiteral("bench"), false))));
}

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
