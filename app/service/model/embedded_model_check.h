// Questions to the embedded model bundle `zvai.bin`: which missing files it
// already holds, and whether a model file can be loaded at all.
#pragma once

#include "service/model/model_engine.h"
#include "service/model/model_file_map.h"

#include <QFuture>

namespace zv {

// `missing` without the entries the bundle holds (by relative path). An
// empty map comes back unchanged without asking the engine; an address
// without "/model/" is always kept. Engine errors fail the future.
QFuture<ModelFileMap> subtractEmbeddedSatisfied(ModelFileMap missing, ModelEngine& engine);

// True when the bundle holds the file or a file exists at its resolved path.
QFuture<bool> isModelFileResolvable(QString relativePath, ModelEngine& engine);

}  // namespace zv
