/*
 * Pairs person photos with the faces of a group photo and words the progress and outcome of that
 * run in Chinese. The matcher scores every face against every photo by cosine similarity, drops
 * pairs under the threshold and hands out the rest greedily, one photo per face. The helpers
 * around it pick one detection on a person photo and widen a float embedding to the double form
 * the matcher takes for photos. The functions share no state; results pass between them only
 * through arguments and return values.
 */
#include "controller/group_photo_roster/gpr_id_matching.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zv {

double gprCosineSimF32ToList(const std::vector<float>& a, const std::vector<double>& b) {
  // Zero lies under the match threshold, so an empty or mismatched embedding can never bind.
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x = a[i];
    dot += x * b[i];
    na += x * x;
    nb += b[i] * b[i];
  }
  // Written as a negated test so that a NaN norm also returns 0.
  if (!(na > 0) || !(nb > 0)) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

std::vector<GprFaceAssignment> gprUniqueIdIndexPerFace(const std::vector<std::vector<float>>& faceEmbeddings,
                                                       const std::vector<std::vector<double>>& photoEmbeddings) {
  struct Pair {
    int face;
    int photo;
    double similarity;
  };
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < faceEmbeddings.size(); ++i) {
    for (std::size_t j = 0; j < photoEmbeddings.size(); ++j) {
      const double s = gprCosineSimF32ToList(faceEmbeddings[i], photoEmbeddings[j]);
      // A NaN similarity fails this test too, which keeps the sort below on a consistent ordering.
      if (s >= kGprIdMatchThreshold) pairs.push_back({int(i), int(j), s});
    }
  }
  // Stable, so equal similarities keep the loop order: lower face index first, then lower photo
  // index.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.similarity > b.similarity; });
  std::vector<GprFaceAssignment> out(faceEmbeddings.size());
  std::vector<bool> photoTaken(photoEmbeddings.size(), false);
  for (const Pair& p : pairs) {
    // With pairs (face 0, photo 0, 0.95), (0, 1, 0.8) and (1, 1, 0.6), the second is skipped
    // because face 0 is taken, and photo 1 goes to face 1.
    if (out[std::size_t(p.face)].photo || photoTaken[std::size_t(p.photo)]) continue;
    out[std::size_t(p.face)] = {p.photo, p.similarity};
    photoTaken[std::size_t(p.photo)] = true;
  }
  return out;
}

int gprBestIdFaceIndex(const bridge::ImageFaceResult& image, bool byLargestBox) {
  // Stays 0 for an empty list, so callers must check for detections before indexing with the
  // result.
  int best = 0;
  for (std::size_t i = 1; i < image.faces.size(); ++i) {
    const bridge::FaceDetection& c = image.faces[i];
    const bridge::FaceDetection& b = image.faces[std::size_t(best)];
    if (byLargestBox) {
      const double ca = double(c.box.width) * c.box.height;
      const double ba = double(b.box.width) * b.box.height;
      if (ca > ba || (ca == ba && c.score > b.score)) best = int(i);
    } else if (c.score > b.score) {
      best = int(i);
    }
  }
  return best;
}

QString gprMatchingFaceProgressLabel(const bridge::ClusterProgress& progress, int photoCount) {
  // At least 1, so zero photos read 1/1.
  const int total = std::max(photoCount, 1);
  if (progress.stage == "detecting") {
    // Clamped in 64 bits before narrowing, so a huge counter cannot wrap.
    const int c = int(std::min<std::uint64_t>(progress.current, std::uint64_t(total)));
    return QStringLiteral("正在匹配人脸 %1/%2").arg(c).arg(total);
  }
  return QStringLiteral("正在匹配人脸 %1/%2").arg(total).arg(total);
}

std::vector<double> gprFeatureToDoubleList(const std::vector<float>& embedding) {
  return std::vector<double>(embedding.begin(), embedding.end());
}

QString gprPartialMatchText(int asked, int withoutFace, int bound, bool noFreeFace, GprWorkbookLeftOut leftOut,
                            int unreadable) {
  // Unnamed rows stay out of the total, which counts names.
  asked += leftOut.faceless + leftOut.withoutPicture;
  withoutFace += leftOut.faceless;
  const QString unnamed =
      leftOut.unnamed > 0 ? QStringLiteral("%1 行姓名为空，其头像未导入").arg(leftOut.unnamed) : QString();
  if (bound >= asked) {
    return unnamed.isEmpty() ? QString() : QStringLiteral("已绑定 %1/%2 个姓名；%3").arg(bound).arg(asked).arg(unnamed);
  }
  const int missed = asked - bound;
  QStringList why;
  if (unreadable > 0) why << QStringLiteral("%1 张图片已损坏或格式不受支持").arg(unreadable);
  if (withoutFace > 0) why << QStringLiteral("%1 张未检测到人脸").arg(withoutFace);
  if (leftOut.withoutPicture > 0) why << QStringLiteral("%1 行没有嵌入头像").arg(leftOut.withoutPicture);
  // The remainder after the known causes, which must not overlap. Asked 4, withoutFace 1, bound 2
  // with one faceless and one pictureless row gives 6 asked, 4 missed, and 4 - 0 - 2 - 1 = 1
  // unmatched.
  const int unmatched = missed - unreadable - withoutFace - leftOut.withoutPicture;
  if (unmatched > 0)
    why << (noFreeFace ? QStringLiteral("%1 张因合影中已没有未绑定的人脸").arg(unmatched)
                       : QStringLiteral("%1 张与合影中未绑定的人脸都不够相似").arg(unmatched));
  const QString text = QStringLiteral("已绑定 %1/%2 个姓名，%3 张头像未找到匹配的人脸（%4）")
                           .arg(bound)
                           .arg(asked)
                           .arg(missed)
                           .arg(why.join(QStringLiteral("，")));
  return unnamed.isEmpty() ? text : text + QStringLiteral("；") + unnamed;
}

}  // namespace zv
