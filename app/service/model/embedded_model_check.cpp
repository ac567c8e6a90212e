#include "service/model/embedded_model_check.h"

#include "service/model/async_task.h"
#include "service/model/model_catalogue.h"
#include "service/model/model_paths.h"

#include <QFileInfo>

namespace zv {

QFuture<ModelFileMap> subtractEmbeddedSatisfied(ModelFileMap missing, ModelEngine& engine) {
  return [](ModelFileMap missing, ModelEngine& engine) -> AsyncTask<ModelFileMap> {
    if (missing.isEmpty()) co_return missing;
    co_await engine.initEmbeddedBundle(ModelPaths::getZvaiBinPath());
    ModelFileMap out;
    for (const ModelFileEntry& entry : missing) {
      const std::optional<QString> relative = Models::relativePathOf(entry.address);
      if (relative && co_await engine.embeddedModelExists(*relative)) continue;
      out.insert(entry.address, entry.savePath);
    }
    co_return out;
  }(std::move(missing), engine);
}

QFuture<bool> isModelFileResolvable(QString relativePath, ModelEngine& engine) {
  return [](QString relativePath, ModelEngine& engine) -> AsyncTask<bool> {
    co_await engine.initEmbeddedBundle(ModelPaths::getZvaiBinPath());
    if (co_await engine.embeddedModelExists(relativePath)) co_return true;
    const QString path = co_await ModelPaths::resolveModelFile(relativePath);
    co_return QFileInfo::exists(path);
  }(std::move(relativePath), engine);
}

}  // namespace zv
