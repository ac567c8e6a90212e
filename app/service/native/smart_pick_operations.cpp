/*
 * Hands one photo's path, as UTF-8, and the analysis params to the engine and returns the future.
 */
#include "smart_pick_operations.h"

#include "engine_call.h"

QFuture<SpSmartPickAnalysisOutput> spAnalyzeImageForSmartPick(const QString& imagePath,
                                                              const SpSmartPickAnalysisParams& params) {
  return engineCall<EngineOp::sp_analyze_image_for_smart_pick>(imagePath.toStdString(), params);
}
