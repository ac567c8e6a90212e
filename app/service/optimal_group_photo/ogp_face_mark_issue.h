#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// The visible defects a face can be marked with, in display order.
enum class OgpFaceMarkIssue { closedEye, blurry, sideProfile, pitchUp, pitchDown, headTilt };

// "闭眼", "模糊", "侧脸", "仰头", "低头", "歪头".
QString ogpFaceMarkIssueLabel(OgpFaceMarkIssue issue);

// The one mark a face shows; none without any pose landmarks or head values,
// even for closed eyes.
std::optional<OgpFaceMarkIssue> ogpPrimaryFaceMarkIssue(const OgpFaceModel& face);
bool ogpFaceHasDefectHighlightReplaceIssue(const OgpFaceModel& face);
bool ogpFaceShownInIssueHighlight(const OgpFaceModel& face, const QSet<qint64>& highlightedFaceIds);
bool ogpImageHasIssueMarkedFaces(const QList<OgpFaceModel>& faces);
// Every defect, in the order closed eyes, blur, side face, tilt, raised, lowered;
// stored head values and geometry are alternatives here.
QList<OgpFaceMarkIssue> ogpFaceAllDefectIssues(const OgpFaceModel& face);
bool ogpFaceNeedsAutoBestReplace(const OgpFaceModel& face);
// The image with the fewest marked faces, ties to the smaller id; images
// without an entry or faces are never picked. Null when none has faces.
std::optional<OgpImageModel> ogpPickLeastDefectImage(const QHash<qint64, QList<OgpFaceModel>>& facesByImageId,
                                                     const QList<OgpImageModel>& images);
// Not empty and some face was never analysed for open eyes.
bool ogpImageNeedsClosedEyeDetection(const QList<OgpFaceModel>& faces);

}  // namespace zv::ogp
