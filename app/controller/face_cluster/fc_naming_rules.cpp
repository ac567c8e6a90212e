/*
 * Holds the pure decisions behind automatic naming: which voted name wins, and which reference
 * photo names which person. Matching scores all reference and person pairs by cosine similarity,
 * sorts them, and takes pairs greedily. Nothing here touches the database or the engine.
 */
#include "controller/face_cluster/fc_naming_rules.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zv::fc {

std::optional<QString> voteWinner(const QStringList& votesInOrder) {
  // QHash has no insertion order, so the first-seen order is kept separately for the last
  // tie-break.
  QStringList order;
  QHash<QString, int> votes;
  for (const QString& v : votesInOrder) {
    if (!votes.contains(v)) order << v;
    votes[v] += 1;
  }
  std::optional<QString> best;
  for (const QString& name : order) {
    if (!best) {
      best = name;
      continue;
    }
    const int a = votes.value(name), b = votes.value(*best);
    // At two votes each, 王小明 (3 code points) beats 王明 (2). With count and length equal, the strict
    // comparison keeps the earlier name.
    if (a > b || (a == b && name.toUcs4().size() > best->toUcs4().size())) best = name;
  }
  return best;
}

double cosineSimFloat32(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    dot += double(a[i]) * b[i];
    na += double(a[i]) * a[i];
    nb += double(b[i]) * b[i];
  }
  if (na <= 0 || nb <= 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

QList<NamingMatch> matchReferencesToPersons(const QList<NamingReference>& references,
                                            const QList<PersonMatchFeature>& persons) {
  QList<NamingMatch> candidates;
  for (const NamingReference& r : references) {
    for (const PersonMatchFeature& p : persons) {
      const double sim = cosineSimFloat32(r.feature, p.feat);
      if (sim >= 0.5) candidates << NamingMatch{p.id, r.imagePath, r.name, r.refIndex, sim};
    }
  }
  // Stable, so equal similarities stay in reference order, then person order, and the result is
  // repeatable.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const NamingMatch& a, const NamingMatch& b) { return a.sim > b.sim; });
  QSet<int> takenRefs;
  QSet<qint64> takenPersons;
  QList<NamingMatch> out;
  for (const NamingMatch& c : candidates) {
    // A pair is dropped once either side is used, even if that leaves a person without a name.
    if (takenRefs.contains(c.refIndex) || takenPersons.contains(c.clusterId)) continue;
    takenRefs.insert(c.refIndex);
    takenPersons.insert(c.clusterId);
    out << c;
  }
  return out;
}

}  // namespace zv::fc
