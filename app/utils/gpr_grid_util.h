#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "utils/face_landmark.h"

namespace zv {

// Face centre and box height in photo pixels, y growing downwards.
struct GprFaceCentre {
  double cx = 0;
  double cy = 0;
  double height = 0;
};

// Top-left corner and size of a face box in photo pixels.
struct GprFaceRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A face's seat, both counted from 1; row 1 is the front row.
struct GprSeat {
  int col = 1;
  int row = 1;
  bool operator==(const GprSeat&) const = default;
};

// The fields of a stored group face the seat helpers read.
struct GprGridFace {
  qint64 id = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::optional<int> gridRow;
  QByteArray landmarkBlob;
};

using GprLandmarkList = std::vector<std::optional<FaceLandmark>>;
using GprRowLabels = std::vector<int>;

// Seats of every face, in input order. The photo sides may come in either
// order; a fixed row count of none divides automatically.
std::vector<GprSeat> computeGprGridLayout(const std::vector<GprFaceCentre>& faces, std::optional<int> photoSideA,
                                          std::optional<int> photoSideB, const GprLandmarkList& landmarks,
                                          std::optional<int> fixedVerticalClusterCount = std::nullopt);

bool gprInferWideGroupLayout(const std::vector<GprFaceCentre>& faces, std::optional<int> sideA,
                             std::optional<int> sideB);
bool gprLandmarkLooksFrontalForPhotoTilt(const FaceLandmark& landmark);
double gprEstimatePhotoTiltRadians(const GprLandmarkList& landmarks);
// The tilt above when at least 8 frontal faces, and half of those with
// landmarks, agree on it: it lies 2.5 standard errors of their median eye
// line or more from level. 0 otherwise. Wide photos are levelled by this one.
double gprReliablePhotoTiltRadians(const GprLandmarkList& landmarks);
std::vector<GprFaceCentre> gprCompensateGridPointsForPhotoTilt(const std::vector<GprFaceCentre>& faces,
                                                               const GprLandmarkList& landmarks);
std::vector<int> gprColAssignmentForRows(const std::vector<GprFaceCentre>& faces, const GprRowLabels& rows,
                                         std::optional<int> sideA, std::optional<int> sideB,
                                         const GprLandmarkList& landmarks);
std::vector<int> gprLocalIndicesOfExtremeSpatialOutlierFaces(const std::vector<GprFaceCentre>& faces);
std::vector<int> gprLocalIndicesOnSingletonGridRows(const std::vector<GprSeat>& seats);
bool gprGroupFaceBoxSuppressedByList(const std::vector<GprFaceRect>& boxes, double x, double y, double w, double h);
std::optional<QString> gprFormatGridRowSlotLabel(const std::vector<GprGridFace>& faces, qint64 faceId);
GprLandmarkList gprLandmarksFromGroupFaces(const std::vector<GprGridFace>& faces);
std::vector<GprGridFace> gprSortedPlacedFacesByRowSlot(const std::vector<GprGridFace>& faces);

// "第" + Chinese numerals + unit; decimal digits above 99, empty below 1.
QString gprChineseOrdinal(int number, const QString& unit);
// 1-based left-to-right position of the face among the faces of its grid
// row (box centre x, then id); none when missing or unplaced.
std::optional<int> gprSlotOrdinalLeftToRight(const std::vector<GprGridFace>& faces, qint64 faceId);
// The same position for every placed face at once, by face id, in
// O(n log n) for whole rosters drawn every frame.
QHash<qint64, int> gprSlotOrdinalsLeftToRight(const std::vector<GprGridFace>& faces);

// The steps below are the grid's own; they are declared for its tests.
namespace gpr_grid_detail {
double medianDouble(std::vector<double> values);
double rowVertForClustering(const GprFaceCentre& face);
double vertSpreadForPts(const std::vector<GprFaceCentre>& faces);
GprRowLabels assignRowsKMeansCy(const std::vector<GprFaceCentre>& faces, std::optional<int> fixedCount, double H);
GprRowLabels renumberRowsByMeanCy(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels);
std::vector<int> perRowCountsSortedByRowLabel(const GprRowLabels& labels);
double rowCountImbalanceScore(const GprRowLabels& labels);
int kUpperFromGeometry(const std::vector<GprFaceCentre>& faces, int n, double H);
int estimateRowCountCyHistogram(const std::vector<GprFaceCentre>& faces, double H);
double kMeansMinAdjacentCenterGap(const std::vector<GprFaceCentre>& faces, int k);
int estimateWideRowCount(const std::vector<GprFaceCentre>& faces, int n, double H);
GprRowLabels refineRowsByCxNeighborhood(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H);
GprRowLabels snapAdjacentRowMedians(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H);
GprRowLabels mergeAdjacentRowsWhenStripOverlaps(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels,
                                                double H);
GprRowLabels refineRowsByHorizontalGaps(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H);
GprRowLabels fullAutoRowPipelineWithStrip(const std::vector<GprFaceCentre>& faces, double H);
bool shouldTryMoreRows(const GprRowLabels& labels, int n, int upper);
GprRowLabels wideAutoRowPipeline(const std::vector<GprFaceCentre>& faces, double H);
GprRowLabels refineWideRowsByCxBand(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H);
// The centres turned by -t radians about their centroid (level for a photo
// tilted by t); unchanged for t of 0.
std::vector<GprFaceCentre> rotatedAboutCentroid(const std::vector<GprFaceCentre>& faces, double t);
std::vector<GprFaceCentre> layoutPointsForSeatAlgorithm(const std::vector<GprFaceCentre>& faces,
                                                        const GprLandmarkList& landmarks, bool notWide);
std::vector<int> colAssignmentForRows(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels);
std::vector<int> assignColsOrdered(const std::vector<double>& positions, const std::vector<double>& slotXs);
}  // namespace gpr_grid_detail

}  // namespace zv
