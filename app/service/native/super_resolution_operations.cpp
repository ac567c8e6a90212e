/*
 * Passes super-resolution requests to the engine through typed calls, turning Qt strings into
 * bridge text on the way in and text replies into QString on the way out. Progress records go
 * through unconverted, and scale and quality are sent as given, so range checks belong to the
 * caller or the engine.
 */
#include "super_resolution_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

namespace {

QString srText(const std::string& t) { return zv::bridge_text::q(t); }

}  // namespace

QFuture<zv::bridge::ClusterProgress> superResolveImageWithProgress(const QString& inputPath,
                                                                  const QString& outputPath, quint32 scale,
                                                                  quint32 quality) {
  return engineCall<EngineOp::super_resolve_image_with_progress>(zv::bridge_text::s(inputPath),
                                                                 zv::bridge_text::s(outputPath), scale, quality);
}

QFuture<QString> takeSuperResolveImageResult() {
  return engineCall<EngineOp::take_super_resolve_image_result>().then(&srText);
}

QFuture<QString> releaseSuperResolution() { return engineCall<EngineOp::release_super_resolution>().then(&srText); }
