#pragma once

#include <QFuture>
#include <QString>

#include "zorvik/bridge/records.hpp"

// The engine's super-resolution operations in their wire order. Only
// SuperResolutionService calls them. Each throws EngineStateError at once
// while the engine is not bound; failures reach the future as
// EngineException with the engine's text.

// The progress stream of one enlargement; its outcome waits in the
// engine's slot for takeSuperResolveImageResult.
QFuture<zv::bridge::ClusterProgress> superResolveImageWithProgress(const QString& inputPath,
                                                                  const QString& outputPath, quint32 scale,
                                                                  quint32 quality);
QFuture<QString> takeSuperResolveImageResult();
QFuture<QString> releaseSuperResolution();
