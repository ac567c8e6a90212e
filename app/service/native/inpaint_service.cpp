/*
 * Passes the page's inpaint calls on to the free engine operations and keeps track of one
 * reference on the inpaint model pack. The held flag is at file scope, so a reference taken
 * through one instance is seen, and can be given back, through another. Previews, full-size files
 * and saves do not take the reference themselves; ensureModelLoaded() does that beforehand and
 * releaseEngine() ends it.
 */
#include "inpaint_service.h"

#include "inpaint_operations.h"
#include "service/model/async_task.h"
#include "service/model/feature_model_check.h"
#include "service/model/model_init_manager.h"

namespace {

const QString kInpaintPack = QStringLiteral("inpaint");
bool g_inpaint_pack_held = false;

zv::AsyncTask<void> takeInpaintPack(zv::ModelInitManager& manager) {
  // The flag alone is not enough: if the pack is no longer loaded, the flag is stale and a new
  // reference is requested.
  if (g_inpaint_pack_held && manager.isPackLoaded(kInpaintPack)) co_return;
  g_inpaint_pack_held = false;
  QFuture<void> ensuring = manager.ensurePack(kInpaintPack);
  co_await ensuring;
  // Set only after the wait, so packHeld() answers false while the pack is still loading.
  g_inpaint_pack_held = true;
}

zv::AsyncTask<QString> giveInpaintPackBack(zv::ModelInitManager& manager) {
  if (!g_inpaint_pack_held) co_return QStringLiteral("涂抹消除模型未加载");
  QFuture<void> releasing = manager.releasePack(kInpaintPack);
  co_await releasing;
  g_inpaint_pack_held = false;
  co_return QStringLiteral("已释放涂抹消除模型");
}

}  // namespace

InpaintService::InpaintService(zv::ModelInitManager* manager) : manager_(manager) {}

zv::ModelInitManager& InpaintService::manager() const {
  return manager_ ? *manager_ : zv::ModelInitManager::instance();
}

QFuture<zv::ModelCheckResult> InpaintService::checkInpaintModels(zv::ModelEngine& engine) {
  return zv::checkInpaintModels(engine);
}

QFuture<void> InpaintService::ensureModelLoaded() { return takeInpaintPack(manager()); }

QFuture<QByteArray> InpaintService::inpaintPreview(const QString& imagePath,
                                                   const std::vector<zv::bridge::InpaintStroke>& strokes) {
  // The leading :: picks the free function; without it this method would call itself without end.
  return ::inpaintPreview(imagePath, strokes);
}

QFuture<QString> InpaintService::inpaintImage(const QString& inputPath, const QString& outputPath,
                                              const std::vector<zv::bridge::InpaintStroke>& strokes) {
  // The free function takes the strokes before the output path, the reverse of this method.
  return ::inpaintImage(inputPath, strokes, outputPath, kQuality);
}

QFuture<QString> InpaintService::savePreviewRgba(const QByteArray& rgba, quint32 width, quint32 height,
                                                 const QString& outputPath) {
  return inpaintSavePreviewRgba(rgba, width, height, outputPath, kQuality);
}

QFuture<QString> InpaintService::releaseEngine() { return giveInpaintPackBack(manager()); }

bool InpaintService::packHeld() { return g_inpaint_pack_held; }
