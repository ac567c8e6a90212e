#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <vector>

#include "zorvik/bridge/records.hpp"

// The engine's eye checks of known face boxes, one call per operation. Each
// throws EngineStateError at once while the engine is not bound; failures
// reach the future as EngineException with the engine's text. The runs keep
// their result in a process-wide engine slot: pair each run with its take
// through EyeDetectionService, which no other caller can come between.

using FaceBox = zv::bridge::FaceBox;
using EyeStateWithFaceMinOpenResult = zv::bridge::EyeStateWithFaceMinOpenResult;
using OgpEyeBatchInput = zv::bridge::OgpEyeBatchInput;
using OgpEyeBatchOutput = zv::bridge::OgpEyeBatchOutput;

// Always 0.9: a face is closed-eyed when both eyes score above it.
inline constexpr float kEyeClosedThreshold = 0.9f;

// The faces' closed flags and openness of one photo; two "eye_detection"
// records per face, then the stream ends with the result stored.
QFuture<zv::bridge::ClusterProgress> detectEyeStateAndMinOpenForFaceBboxesWithProgress(const QString& imagePath,
                                                                                        const QList<FaceBox>& boxes);

// Takes (and empties) the stored result; "无闭眼检测结果" when none.
QFuture<EyeStateWithFaceMinOpenResult> takeEyeStateDetectionResultForFaceBoxes();

// The eye states of many photos at once; "ogp_eye_batch" records per photo.
QFuture<zv::bridge::ClusterProgress> detectOgpEyeStateBatchWithProgress(const QList<OgpEyeBatchInput>& images);

// Takes (and empties) the stored list, one output per input in input order;
// "无 OGP 闭眼批量检测结果" when none.
QFuture<std::vector<OgpEyeBatchOutput>> takeOgpEyeStateBatchResult();
