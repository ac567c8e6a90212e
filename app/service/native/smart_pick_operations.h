#pragma once

#include <QFuture>
#include <QString>

#include "zorvik/bridge/records.hpp"

// The engine's smart-pick analysis of one photo. Throws EngineStateError at
// once while the engine is not bound; failures reach the future as
// EngineException with the engine's text ("人脸检测模型未加载",
// "闭眼检测模型未加载", "FaceMesh模型未加载" while a needed model is not
// loaded, or the decoder's text).

using SpSmartPickAnalysisParams = zv::bridge::SpSmartPickAnalysisParams;
using SpSmartPickAnalysisOutput = zv::bridge::SpSmartPickAnalysisOutput;

// Four issue flags and the 64-bit duplicate hash (0 when duplicates are not
// asked for) of the photo at `imagePath`, an absolute path.
QFuture<SpSmartPickAnalysisOutput> spAnalyzeImageForSmartPick(const QString& imagePath,
                                                              const SpSmartPickAnalysisParams& params);
