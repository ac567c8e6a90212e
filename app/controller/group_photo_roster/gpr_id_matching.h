// Pairing person photos with group faces by face similarity, one to one.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv {

// A pair is kept from this similarity up (the bound itself included).
inline constexpr double kGprIdMatchThreshold = 0.5;

// Cosine similarity in doubles; 0 for vectors of different or zero length or
// with a zero norm.
double gprCosineSimF32ToList(const std::vector<float>& a, const std::vector<double>& b);

struct GprFaceAssignment {
  std::optional<int> photo;  // index into the photo list
  std::optional<double> similarity;
};

// One entry per face: the photo given to it, or none. Pairs from the
// threshold up are taken highest similarity first; a face or photo already
// taken is passed over.
std::vector<GprFaceAssignment> gprUniqueIdIndexPerFace(const std::vector<std::vector<float>>& faceEmbeddings,
                                                       const std::vector<std::vector<double>>& photoEmbeddings);

// The face chosen on a person photo: the highest score (earlier on a tie),
// or with byLargestBox the largest box (then score, then order). 0 without
// detections.
int gprBestIdFaceIndex(const bridge::ImageFaceResult& image, bool byLargestBox);

// "正在匹配人脸 c/total" while detecting, else the full count.
QString gprMatchingFaceProgressLabel(const bridge::ClusterProgress& progress, int photoCount);

std::vector<double> gprFeatureToDoubleList(const std::vector<float>& embedding);

// Rows of a naming workbook its import left out before any match: a named
// head with no face on it, a name with no head, a head with no name.
struct GprWorkbookLeftOut {
  int faceless = 0;
  int withoutPicture = 0;
  int unnamed = 0;
};

// What a match run that bound [bound] of its [asked] person photos says
// instead of "匹配完成": how many names were bound and why the others were
// not ([withoutFace] photos showed no face, [unreadable] others could not be
// decoded; [noFreeFace]: the group photo had no unbound face left), the
// workbook's rows [leftOut] counted with them. Empty when every photo was
// bound and nothing was left out.
QString gprPartialMatchText(int asked, int withoutFace, int bound, bool noFreeFace, GprWorkbookLeftOut leftOut = {},
                            int unreadable = 0);

}  // namespace zv
