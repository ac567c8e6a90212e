/*
 * Turns the face centres of a group photo into seats, a column and a row for each face.
 * computeGprGridLayout levels the points for camera tilt, clusters them into rows by a vertical
 * key, repairs the labels in several passes and then aligns the rows with the fullest one to get
 * columns. Wide and ordinary photos take different row pipelines. Row thresholds scale with H, the
 * median face height, and row 1 is the lowest in the picture. The remaining functions find stray
 * faces, test box overlap and number faces from left to right.
 */
#include "utils/gpr_grid_util.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "utils/gpr_landmark_blob.h"

namespace zv {

namespace gpr_grid_detail {

namespace {

// A vertical spread below this many face heights is one row; the clustering, the estimates and the
// wide pipeline share it so that they agree.
constexpr double kSingleRowFactor = 1.82;
constexpr int kMaxRounds = 40;
constexpr int kMaxClusters = 40;

// Halves away from zero, as the row-count rules count.
int roundHalfAway(double x) { return static_cast<int>(std::round(x)); }

// Upper median: of an even count it takes the larger middle value, so {1, 2, 3, 4} gives 3, not
// 2.5. An empty list gives 0.
double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Upper median again, so two rows of 4 and 9 faces have a median of 9; shouldTryMoreRows has a
// second test that covers this.
int medianOfInts(std::vector<int> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Key i belongs to face i. The passes below rely on faces, keys and labels sharing their
// positions.
std::vector<double> vertKeys(const std::vector<GprFaceCentre>& faces) {
  std::vector<double> v;
  v.reserve(faces.size());
  for (const auto& f : faces) v.push_back(rowVertForClustering(f));
  return v;
}

// Face indices ordered by cx; ties keep input order so the result is stable.
std::vector<int> orderByCx(const std::vector<GprFaceCentre>& faces) {
  std::vector<int> order(faces.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return faces[a].cx < faces[b].cx; });
  return order;
}

// A window size that follows the number of faces and is odd, so halving it leaves equally many
// neighbours on both sides. For 400 faces at 0.045: 18, made 19, so 9 a side.
int oddWindow(double fraction, int n, int lo, int hi) {
  int w = std::clamp(roundHalfAway(fraction * n), lo, hi);
  if (w % 2 == 0) ++w;
  return w;
}

std::map<int, double> rowMedians(const std::vector<double>& v, const GprRowLabels& labels) {
  std::map<int, std::vector<double>> byLabel;
  for (size_t i = 0; i < labels.size(); ++i) byLabel[labels[i]].push_back(v[i]);
  std::map<int, double> out;
  for (auto& [label, values] : byLabel) out[label] = medianOf(std::move(values));
  return out;
}

int distinctCount(const GprRowLabels& labels) {
  return static_cast<int>(std::set<int>(labels.begin(), labels.end()).size());
}

// Shared k-means rounds over the vertical keys. `emptyGoesAbove` puts an
// empty cluster above every face; otherwise it keeps its centre.
std::vector<double> runKMeans(const std::vector<double>& v, int k, double vmin, double span, bool emptyGoesAbove,
                              std::vector<int>& assign, std::vector<int>& counts) {
  std::vector<double> centres(k);
  // The centres start in the middle of k equal slices: keys from 0 to 10 with k = 2 start at 2.5
  // and 7.5. There is no randomness, so equal input gives equal rows.
  for (int i = 0; i < k; ++i) centres[i] = vmin + (i + 0.5) * span / k;
  assign.assign(v.size(), 0);
  counts.assign(k, 0);
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<double> sums(k, 0.0);
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      int best = 0;
      double bestDist = std::abs(v[i] - centres[0]);
      for (int c = 1; c < k; ++c) {
        const double d = std::abs(v[i] - centres[c]);
        // Strictly nearer, so a face halfway between two centres goes to the lower index.
        if (d < bestDist) {
          bestDist = d;
          best = c;
        }
      }
      assign[i] = best;
      sums[best] += v[i];
      ++counts[best];
    }
    double maxMove = 0;
    for (int c = 0; c < k; ++c) {
      if (counts[c] == 0) {
        // This spot is at least a whole span away from each face, while occupied centres stay
        // inside the faces' range.
        if (emptyGoesAbove) centres[c] = vmin - span;
        // An empty cluster does not count as movement, so it cannot keep the rounds going.
        continue;
      }
      const double next = sums[c] / counts[c];
      maxMove = std::max(maxMove, std::abs(next - centres[c]));
      centres[c] = next;
    }
    // Each round ends with the update, so the returned centres are the means of the faces as
    // `assign` has them, or the position of an empty cluster.
    if (maxMove < span * 1e-6) break;
  }
  return centres;
}

// Label counts of a sliding window without allocating per face; the
// majority is the first label met (from the left) with a strictly larger
// count than the face's own.
class GprWindowTally {
 public:
  // Counts are indexed by label minus the lowest one, so labels added later must lie in the range
  // seen here. refineWideRowsByCxBand keeps to this by handing out labels already in use.
  explicit GprWindowTally(const GprRowLabels& labels) {
    if (labels.empty()) return;
    const auto [lo, hi] = std::minmax_element(labels.begin(), labels.end());
    base_ = *lo;
    counts_.assign(static_cast<size_t>(*hi - *lo + 1), 0);
  }
  void reset() {
    // Clears just the labels that were counted; this relies on seen_ holding every label with a
    // non-zero count.
    for (int label : seen_) counts_[label - base_] = 0;
    seen_.clear();
  }
  void add(int label) {
    if (counts_[label - base_]++ == 0) seen_.push_back(label);
  }
  bool empty() const { return seen_.empty(); }
  int count(int label) const {
    const int i = label - base_;
    // Unlike add, this accepts a label outside the range and reports zero for it.
    return i >= 0 && i < static_cast<int>(counts_.size()) ? counts_[i] : 0;
  }
  // The majority label and its count, starting from `own`.
  std::pair<int, int> majority(int own) const {
    int best = own;
    int c = count(own);
    for (int label : seen_) {
      if (count(label) > c) {
        best = label;
        c = count(label);
      }
    }
    return {best, c};
  }

 private:
  int base_ = 0;
  std::vector<int> counts_;
  std::vector<int> seen_;
};

}  // namespace

double medianDouble(std::vector<double> values) { return medianOf(std::move(values)); }

// The key lies near the lower edge of the face box: centre 100 and height 50 give 122. Bigger
// faces are shifted further down than small ones at the same centre.
double rowVertForClustering(const GprFaceCentre& face) { return face.cy + 0.44 * face.height; }

double vertSpreadForPts(const std::vector<GprFaceCentre>& faces) {
  if (faces.empty()) return 1e-6;
  const auto v = vertKeys(faces);
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  // The floor keeps the spread above zero when the faces are all at one height.
  return std::max(*hi - *lo, 1e-6);
}

// Labels faces with rows counted from 1 at the largest key, the lowest in the picture. In
// automatic mode the spread decides k, close centres are joined and a tiny top row is folded into
// the next. A fixed count skips those steps, yet fewer rows may come back when clusters end up
// empty.
GprRowLabels assignRowsKMeansCy(const std::vector<GprFaceCentre>& faces, std::optional<int> fixedCount, double H) {
  const int n = static_cast<int>(faces.size());
  if (n == 0) return {};
  if (n == 1) return {1};
  if (fixedCount && *fixedCount == 1) return GprRowLabels(n, 1);
  const auto v = vertKeys(faces);
  const auto [loIt, hiIt] = std::minmax_element(v.begin(), v.end());
  const double vmin = *loIt;
  const double span = std::max(*hiIt - vmin, 1e-6);
  const bool automatic = !fixedCount.has_value();
  // With H = 50, a spread below 91 is one row. A fixed count above one is not overruled by this.
  if (automatic && span < kSingleRowFactor * H) return GprRowLabels(n, 1);

  int k = 0;
  if (automatic) {
    // Two limits on k: five faces a row on average, and a root that grows slowly with n. For 40
    // faces they are 8 and 4, so k is at most 4, even if a spread of 600 at H = 50 would suggest
    // 8.
    const int a = n >= 5 ? n / 5 : n;
    const int b = std::max(roundHalfAway(std::sqrt(0.38 * n)), 3);
    const int upper = std::max(2, std::min(b, std::min(a, kMaxClusters)));
    const double raw = std::floor(span / (1.46 * H));
    // Clamped as a double before the cast, so a tiny H cannot push the value out of the range of
    // int.
    k = static_cast<int>(std::clamp(raw, 2.0, static_cast<double>(upper)));
  } else {
    // A request below two ends up as two here, since one was answered above; a request above the
    // number of faces is cut down to it.
    k = std::clamp(*fixedCount, 2, std::max(2, std::min(n, kMaxClusters)));
  }

  std::vector<int> assign;
  std::vector<int> counts;
  const auto centres = runKMeans(v, k, vmin, span, true, assign, counts);

  struct Cluster {
    int index;
    double centre;
    int count;
  };
  std::vector<Cluster> kept;
  for (int c = 0; c < k; ++c)
    if (counts[c] > 0) kept.push_back({c, centres[c], counts[c]});
  if (kept.size() < 2) return GprRowLabels(n, 1);
  // Descending keys, so the group at index 0 becomes row 1 at the bottom.
  std::stable_sort(kept.begin(), kept.end(), [](const Cluster& a, const Cluster& b) { return a.centre > b.centre; });

  std::vector<std::vector<Cluster>> groups;
  if (automatic) {
    // For H = 50 and a span of 600 this is max(26, 7.2) = 26.
    const double joinGap = std::max(0.52 * H, 0.012 * span);
    groups.push_back({kept.front()});
    for (size_t i = 1; i < kept.size(); ++i) {
      // Compared with the last centre of the group, not its first, so a chain of close centres can
      // grow wider than joinGap.
      if (groups.back().back().centre - kept[i].centre < joinGap)
        groups.back().push_back(kept[i]);
      else
        groups.push_back({kept[i]});
    }
    if (groups.size() >= 2) {
      struct GroupStat {
        size_t index;
        double weightedMeanCy;
        int total;
      };
      std::vector<GroupStat> stats;
      for (size_t g = 0; g < groups.size(); ++g) {
        double sum = 0;
        int total = 0;
        for (const auto& c : groups[g]) {
          sum += c.centre * c.count;
          total += c.count;
        }
        stats.push_back({g, total > 0 ? sum / total : 0.0, total});
      }
      std::stable_sort(stats.begin(), stats.end(),
                       [](const GroupStat& a, const GroupStat& b) { return a.weightedMeanCy > b.weightedMeanCy; });
      const GroupStat& top = stats.back();
      // The limit is two faces up to a few hundred and then grows slowly: 330 faces allow three. A
      // top group this small is joined to the one below it instead of forming a row.
      if (top.total <= std::max(2, roundHalfAway(n / 110.0))) {
        const GroupStat& before = stats[stats.size() - 2];
        // Keeping the lower index means that erasing the higher one does not shift the group just
        // extended.
        const size_t keep = std::min(top.index, before.index);
        const size_t drop = std::max(top.index, before.index);
        groups[keep].insert(groups[keep].end(), groups[drop].begin(), groups[drop].end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(drop));
      }
    }
  } else {
    for (const auto& c : kept) groups.push_back({c});
  }

  // The initial 1 remains only for empty clusters, to which no face is assigned.
  std::vector<int> labelOfCluster(k, 1);
  for (size_t g = 0; g < groups.size(); ++g)
    for (const auto& c : groups[g]) labelOfCluster[c.index] = static_cast<int>(g) + 1;
  GprRowLabels labels(n);
  for (int i = 0; i < n; ++i) labels[i] = labelOfCluster[assign[i]];
  return labels;
}

// Gives the rows the numbers 1, 2, 3 and so on by descending mean key, closing holes left by the
// passes. Labels 2 and 5 with means 120 and 300 become 2 and 1. With fewer than two distinct
// labels the input comes back as it is.
GprRowLabels renumberRowsByMeanCy(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels) {
  if (distinctCount(labels) < 2) return labels;
  std::map<int, std::pair<double, int>> sums;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto& s = sums[labels[i]];
    s.first += rowVertForClustering(faces[i]);
    ++s.second;
  }
  std::vector<std::pair<int, double>> means;
  for (const auto& [label, s] : sums) means.emplace_back(label, s.first / s.second);
  // Equal means keep ascending label order.
  std::stable_sort(means.begin(), means.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::map<int, int> renamed;
  for (size_t p = 0; p < means.size(); ++p) renamed[means[p].first] = static_cast<int>(p) + 1;
  GprRowLabels out(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) out[i] = renamed[labels[i]];
  return out;
}

std::vector<int> perRowCountsSortedByRowLabel(const GprRowLabels& labels) {
  std::map<int, int> counts;
  for (int l : labels) ++counts[l];
  std::vector<int> out;
  for (const auto& [label, count] : counts) out.push_back(count);
  return out;
}

// The fullest row against the median row: counts of 4, 5 and 12 give 12 / 5 = 2.4. One row scores
// 1, and a lower score means more even rows.
double rowCountImbalanceScore(const GprRowLabels& labels) {
  const auto counts = perRowCountsSortedByRowLabel(labels);
  if (counts.size() < 2) return 1.0;
  const int m = medianOfInts(counts);
  if (m <= 0) return 1.0;
  return static_cast<double>(*std::max_element(counts.begin(), counts.end())) / m;
}

// The most rows the spread has room for: 400 at H = 50 gives ceil(400 / 66) = 7. Below the
// single-row limit it is 1; otherwise the floor of three leaves room to try a split.
int kUpperFromGeometry(const std::vector<GprFaceCentre>& faces, int n, double H) {
  const double spread = vertSpreadForPts(faces);
  if (spread < kSingleRowFactor * H) return 1;
  const int byHeight = std::max(3, static_cast<int>(std::ceil(spread / (1.32 * H))));
  return std::min({n, byHeight, kMaxClusters});
}

// Counts rows as peaks in a histogram of the vertical keys, with bins of 0.68 H. A peak needs
// enough faces, must not be lower than its neighbours and must keep its distance from the peak
// accepted before it.
int estimateRowCountCyHistogram(const std::vector<GprFaceCentre>& faces, double H) {
  const double spread = vertSpreadForPts(faces);
  if (faces.empty() || spread < kSingleRowFactor * H) return 1;
  const auto v = vertKeys(faces);
  const double vmin = *std::min_element(v.begin(), v.end());
  const double w = 0.68 * H;
  const int m = static_cast<int>(std::clamp(std::ceil(spread / w), 3.0, 48.0));
  std::vector<int> bins(m, 0);
  for (double x : v) {
    const double raw = std::floor((x - vmin) / w);
    // The clamp puts the largest key, and anything past the last bin when the number of bins was
    // capped, into the last bin.
    ++bins[static_cast<int>(std::clamp(raw, 0.0, static_cast<double>(m - 1)))];
  }
  const int n = static_cast<int>(faces.size());
  // The threshold is a little over half the average bin: 60 faces in 8 bins need ceil(60 / 14) =
  // 5.
  const int minPeak = std::max(2, static_cast<int>(std::ceil(n / (1.75 * m))));
  int accepted = 0;
  int lastBin = -1;
  for (int b = 0; b < m; ++b) {
    const int left = b > 0 ? bins[b - 1] : 0;
    const int right = b + 1 < m ? bins[b + 1] : 0;
    // Equal neighbours pass, so a flat top gives two candidates; the distance test below then
    // drops the second.
    if (bins[b] < minPeak || bins[b] < left || bins[b] < right) continue;
    // Adjacent bins are 0.68 H apart and fail, while bins two apart, at 1.36 H, pass.
    if (lastBin < 0 || (b - lastBin) * w >= 0.88 * H) {
      ++accepted;
      lastBin = b;
    }
  }
  return std::clamp(accepted, 1, kMaxClusters);
}

// The smallest vertical distance between neighbouring centres after clustering into k. Empty
// clusters keep their position here and take part in the gaps, unlike in assignRowsKMeansCy, where
// they are dropped.
double kMeansMinAdjacentCenterGap(const std::vector<GprFaceCentre>& faces, int k) {
  if (k <= 1 || faces.empty()) return 0;
  const auto v = vertKeys(faces);
  const auto [loIt, hiIt] = std::minmax_element(v.begin(), v.end());
  const double span = std::max(*hiIt - *loIt, 1e-6);
  std::vector<int> assign;
  std::vector<int> counts;
  auto centres = runKMeans(v, k, *loIt, span, false, assign, counts);
  std::sort(centres.begin(), centres.end(), std::greater<>());
  double gap = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < centres.size(); ++i) gap = std::min(gap, centres[i - 1] - centres[i]);
  return std::isfinite(gap) ? gap : 0.0;
}

// Starts from the histogram's count and tries up to three more rows, taking the k whose smallest
// centre gap is nearest to 1.65 H. Four peaks try 4 to 7; on a tie the smaller k stays.
int estimateWideRowCount(const std::vector<GprFaceCentre>& faces, int n, double H) {
  const int a = estimateRowCountCyHistogram(faces, H);
  if (a <= 1) return 1;
  const int low = std::max(a, 2);
  const int high = std::min({n, a + 3, kMaxClusters});
  if (low >= high) return low;
  int best = low;
  double bestDiff = std::numeric_limits<double>::infinity();
  for (int k = low; k <= high; ++k) {
    const double diff = std::abs(kMeansMinAdjacentCenterGap(faces, k) - 1.65 * H);
    if (diff < bestDiff) {
      bestDiff = diff;
      best = k;
    }
  }
  return best;
}

namespace {

// The label counts of the cx window around each face in turn (the face
// itself left out), slid by one face at a time: each step adds and removes
// at most two faces, where a fresh tally would count the whole window.
class GprSlidingTally {
 public:
  // Starts at face 0, whose window is the h faces to its right. Labels must not be empty, and both
  // arguments are held by reference: they have to outlive the tally and stay unchanged while it
  // slides.
  GprSlidingTally(const GprRowLabels& labels, const std::vector<int>& order, int h)
      : labels_(labels), order_(order), h_(h), n_(static_cast<int>(order.size())) {
    const auto [lo, hi] = std::minmax_element(labels.begin(), labels.end());
    base_ = *lo;
    counts_.assign(static_cast<size_t>(*hi - *lo + 1), 0);
    hi_ = std::min(h_, n_ - 1);
    for (int p = 1; p <= hi_; ++p) add(p);
  }
  int lo() const { return lo_; }
  int hi() const { return hi_; }
  int count(int label) const { return counts_[label - base_]; }

  // From the window of face j to that of j + 1.
  void advance(int j) {
    // Right only when the window stands at j, so the faces must be visited in turn. With h = 5,
    // going from 10 to 11 drops face 5, takes out 11 as the new centre, puts 10 back and adds 16.
    const int lo = std::max(j + 1 - h_, 0), hi = std::min(j + 1 + h_, n_ - 1);
    if (lo > lo_) remove(lo_);
    remove(j + 1);
    add(j);
    if (hi > hi_) add(hi);
    lo_ = lo;
    hi_ = hi;
  }

  // As a tally taken from the left of the window: the label with the most
  // faces when that is more than `own` has, the leftmost-met of equals.
  std::pair<int, int> majority(int own, int skip) const {
    int most = 0, withMost = 0, label = own;
    for (int l : present_) {
      const int c = count(l);
      // The count of ties restarts at zero because the next line counts this label itself.
      if (c > most) most = c, withMost = 0, label = l;
      if (c == most) ++withMost;
    }
    const int ownCount = count(own);
    if (most <= ownCount) return {own, ownCount};
    // The order of present_ depends on how the window slid there, so a tie is settled by walking
    // the window from the left.
    if (withMost > 1) {
      for (int p = lo_; p <= hi_; ++p) {
        if (p == skip) continue;
        const int l = labels_[order_[p]];
        if (count(l) == most) return {l, most};
      }
    }
    return {label, most};
  }

 private:
  void add(int p) {
    const int l = labels_[order_[p]];
    if (counts_[l - base_]++ == 0) present_.push_back(l);
  }
  void remove(int p) {
    const int l = labels_[order_[p]];
    // present_ lists each label with a non-zero count once, which is why the label leaves when its
    // count reaches zero.
    if (--counts_[l - base_] == 0) present_.erase(std::find(present_.begin(), present_.end(), l));
  }

  const GprRowLabels& labels_;
  const std::vector<int>& order_;
  int h_ = 0, n_ = 0, base_ = 0, lo_ = 0, hi_ = 0;
  std::vector<int> counts_;
  std::vector<int> present_;
};

}  // namespace

// Moves a face to the row that dominates among its neighbours in cx, which corrects rows that bend
// or drift across the photo. Each pass reads `current` and writes `next`, so the order in which
// faces are visited does not matter, and the second pass builds on the first. Below nine faces
// there are too few neighbours and the labels are returned unchanged.
GprRowLabels refineRowsByCxNeighborhood(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H) {
  const int n = static_cast<int>(faces.size());
  if (n < 9) return labels;
  const auto order = orderByCx(faces);
  const auto v = vertKeys(faces);
  // Between 5 and 13 faces on either side.
  const int h = oddWindow(0.045, n, 11, 27) / 2;
  GprRowLabels current = labels;
  std::vector<double> ownV;
  std::vector<double> kV;
  for (int pass = 0; pass < 2; ++pass) {
    GprRowLabels next = current;
    GprSlidingTally tally(current, order, h);
    for (int j = 0; j < n; ++j) {
      if (j > 0) tally.advance(j - 1);
      const int face = order[j];
      const int L = current[face];
      const int lo = tally.lo();
      const int hi = tally.hi();
      const int own = tally.count(L);
      const auto [K, c] = tally.majority(L, j);
      if (K == L) continue;
      ownV.clear();
      kV.clear();
      for (int p = lo; p <= hi; ++p) {
        if (p == j) continue;
        const int label = current[order[p]];
        if (label == L) ownV.push_back(v[order[p]]);
        if (label == K) kV.push_back(v[order[p]]);
      }
      // With no neighbour left from its own row there is no median to compare with, so the face
      // stays.
      if (ownV.empty() || kV.empty()) continue;
      const double a = std::abs(v[face] - medianOf(ownV));
      const double b = std::abs(v[face] - medianOf(kV));
      // The number of neighbours: the window holds hi - lo + 1 faces, the face itself included.
      const int width = hi - lo;
      // Two ways to move. An overwhelming majority suffices if its row is within 1.8 H: of 10
      // neighbours at least 6, and no more than half as many from the face's own row. A bare
      // majority must also have its median nearer, by more than 0.16 H.
      if (width >= 5 && c >= 0.6 * width && c >= 2 * own && b < 1.8 * H)
        next[face] = K;
      else if (c >= own + 1 && b + 0.16 * H < a)
        next[face] = K;
    }
    current = std::move(next);
  }
  return current;
}

// Moves a face to the row directly above or below when that row's median is clearly nearer.
// Medians are taken once per pass, so moves within a pass do not affect one another.
GprRowLabels snapAdjacentRowMedians(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H) {
  if (faces.size() < 4) return labels;
  const auto v = vertKeys(faces);
  GprRowLabels current = labels;
  for (int pass = 0; pass < 2; ++pass) {
    if (distinctCount(current) < 2) break;
    const auto medians = rowMedians(v, current);
    const int largest = medians.rbegin()->first;
    GprRowLabels next = current;
    for (size_t i = 0; i < current.size(); ++i) {
      const int L = current[i];
      double d = std::abs(v[i] - medians.at(L));
      for (int cand : {L - 1, L + 1}) {
        if (cand < 1 || cand > largest) continue;
        const auto it = medians.find(cand);
        if (it == medians.end()) continue;
        const double dc = std::abs(v[i] - it->second);
        // The margin, 1.5 pixels at H = 50, stops faces halfway between rows from flipping. As d
        // is updated, the second candidate has to beat the first by the margin as well.
        if (dc + 0.03 * H < d) {
          next[i] = cand;
          d = dc;
        }
      }
    }
    current = std::move(next);
  }
  return current;
}

// Joins faces of neighbouring rows that stand practically side by side: keys within 0.2 H and
// boxes overlapping by more than half the smaller height. Joined faces form components, and a
// component takes one label; the other faces of those rows keep theirs.
GprRowLabels mergeAdjacentRowsWhenStripOverlaps(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels,
                                                double H) {
  const int n = static_cast<int>(faces.size());
  if (n < 2) return labels;
  const auto v = vertKeys(faces);
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int x) {
    int root = x;
    while (parent[root] != root) root = parent[root];
    // Points the visited entries straight at the root, which keeps later lookups short.
    while (parent[x] != root) {
      const int up = parent[x];
      parent[x] = root;
      x = up;
    }
    return root;
  };
  // Only faces within 0.2 H of each other in v can join; the components do
  // not depend on the order the pairs are joined in.
  std::vector<int> byV(n);
  std::iota(byV.begin(), byV.end(), 0);
  std::sort(byV.begin(), byV.end(), [&](int a, int b) { return v[a] < v[b]; });
  for (int s = 0; s < n; ++s) {
    // The keys are sorted, so the first face too far away ends the search for this one.
    for (int t = s + 1; t < n && v[byV[t]] - v[byV[s]] < 0.2 * H; ++t) {
      const int i = byV[s];
      const int j = byV[t];
      // The input labels are compared, not those of the components, so a chain of faces from rows
      // 1, 2 and 3 can still end up in one component.
      if (std::abs(labels[i] - labels[j]) != 1) continue;
      const auto& a = faces[i];
      const auto& b = faces[j];
      const double overlap =
          std::min(a.cy + a.height / 2, b.cy + b.height / 2) - std::max(a.cy - a.height / 2, b.cy - b.height / 2);
      const double minH = std::min(a.height, b.height);
      if (overlap > 0 && minH > 0 && overlap / minH > 0.5) parent[find(i)] = find(j);
    }
  }
  std::map<int, std::vector<int>> groups;
  for (int i = 0; i < n; ++i) groups[find(i)].push_back(i);
  GprRowLabels out = labels;
  for (const auto& [root, members] : groups) {
    if (members.size() < 2) continue;
    std::set<int> distinct;
    for (int m : members) distinct.insert(labels[m]);
    if (distinct.size() < 2) continue;
    int top = members.front();
    for (int m : members) {
      // The face highest in the picture gives the label; at equal keys the larger label wins, so
      // the result does not depend on the order of the members.
      if (v[m] < v[top] || (v[m] == v[top] && labels[m] > labels[top])) top = m;
    }
    for (int m : members) out[m] = labels[top];
  }
  return out;
}

namespace {

// One row from left to right, with the usual distance between neighbours and how much it varies.
// Both stay 0 for a row with a single face.
struct GprGapRowStat {
  std::vector<int> byCx;  // face indices ordered by cx
  double gapMedian = 0;
  double gapMad = 0;
  std::optional<double> medV;
};

std::map<int, GprGapRowStat> gapRowStats(const std::vector<GprFaceCentre>& faces, const std::vector<double>& v,
                                         const GprRowLabels& labels) {
  std::map<int, GprGapRowStat> rows;
  // Walking the faces in cx order leaves every row's list sorted as well.
  for (int i : orderByCx(faces)) rows[labels[i]].byCx.push_back(i);
  for (auto& [label, row] : rows) {
    std::vector<double> vs;
    for (int i : row.byCx) vs.push_back(v[i]);
    row.medV = medianOf(vs);
    if (row.byCx.size() >= 2) {
      std::vector<double> gaps;
      for (size_t k = 1; k < row.byCx.size(); ++k) gaps.push_back(faces[row.byCx[k]].cx - faces[row.byCx[k - 1]].cx);
      row.gapMedian = medianOf(gaps);
      std::vector<double> dev;
      for (double g : gaps) dev.push_back(std::abs(g - row.gapMedian));
      row.gapMad = medianOf(dev);
    }
  }
  return rows;
}

}  // namespace

// Looks for holes in a row that are too wide for its usual spacing and fills them with a face from
// the row above or below. Statistics and labels are those at the start of the pass; `moved` keeps
// one face from being taken twice within it.
GprRowLabels refineRowsByHorizontalGaps(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H) {
  if (faces.size() < 6) return labels;
  const auto v = vertKeys(faces);
  GprRowLabels current = labels;
  for (int pass = 0; pass < 3; ++pass) {
    const auto rows = gapRowStats(faces, v, current);
    GprRowLabels next = current;
    std::set<int> moved;
    for (const auto& [K, row] : rows) {
      if (row.byCx.size() < 3 || row.gapMedian <= 0) continue;
      const double g = row.gapMedian;
      // A hole has to exceed both the usual gap plus a tolerance and one and a half gaps. With a
      // gap of 100, a deviation of 5 and H = 60: max(142, 150) = 150.
      const double T = std::max(std::max(3 * row.gapMad, 0.7 * H) + g, 1.5 * g);
      for (size_t k = 1; k < row.byCx.size(); ++k) {
        const double px = faces[row.byCx[k - 1]].cx;
        const double qx = faces[row.byCx[k]].cx;
        if (qx - px <= T) continue;
        const double centre = (px + qx) / 2;
        // Ninety percent of half the hole, so a face almost in line with either neighbour does not
        // count as filling it.
        const double reach = (qx - px) / 2 * 0.9;
        for (int N : {K - 1, K + 1}) {
          const auto it = rows.find(N);
          if (it == rows.end() || it->second.byCx.size() < 3) continue;
          const auto& nrow = it->second;
          int cand = -1;
          size_t candPos = 0;
          double candDist = 0;
          for (size_t p = 0; p < nrow.byCx.size(); ++p) {
            const int f = nrow.byCx[p];
            if (moved.count(f)) continue;
            const double d = std::abs(faces[f].cx - centre);
            if (cand < 0 || d < candDist) {
              cand = f;
              candPos = p;
              candDist = d;
            }
          }
          if (cand < 0 || candDist >= reach) continue;
          if (!row.medV || !nrow.medV) continue;
          // The face may be farther from this row's median than from its own, but by no more than
          // half a face height.
          if (std::abs(v[cand] - *row.medV) > std::abs(v[cand] - *nrow.medV) + 0.5 * H) continue;
          const bool edge = candPos == 0 || candPos + 1 == nrow.byCx.size();
          if (!edge) {
            // An inner face may leave only if the hole behind it stays tolerable, otherwise the
            // gap would just move to the other row. With a gap of 100, a deviation of 5 and H = 60
            // the limit is max(148, 200) = 200. A face at the end of its row leaves no hole.
            const double U = std::max(std::max(3.5 * nrow.gapMad, 0.8 * H) + nrow.gapMedian, 2 * nrow.gapMedian);
            const double bridged = faces[nrow.byCx[candPos + 1]].cx - faces[nrow.byCx[candPos - 1]].cx;
            if (bridged > U) continue;
          }
          next[cand] = K;
          moved.insert(cand);
          // One face per hole and pass; a hole that is still too wide is looked at again in the
          // next pass.
          break;
        }
      }
    }
    current = std::move(next);
    if (moved.empty()) break;
  }
  return current;
}

// The passes treat labels one apart as neighbouring rows, so they rely on the ordered numbering of
// the clustering. Renumbering comes last, because faces have moved and a row may have lost its
// last one.
GprRowLabels fullAutoRowPipelineWithStrip(const std::vector<GprFaceCentre>& faces, double H) {
  auto labels = assignRowsKMeansCy(faces, std::nullopt, H);
  labels = refineRowsByCxNeighborhood(faces, labels, H);
  labels = snapAdjacentRowMedians(faces, labels, H);
  labels = mergeAdjacentRowsWhenStripOverlaps(faces, labels, H);
  labels = refineRowsByHorizontalGaps(faces, labels, H);
  return renumberRowsByMeanCy(faces, labels);
}

bool shouldTryMoreRows(const GprRowLabels& labels, int n, int upper) {
  if (n < 14) return false;
  const int c = distinctCount(labels);
  if (c >= upper || c >= n) return false;
  const auto counts = perRowCountsSortedByRowLabel(labels);
  if (counts.size() < 2) return false;
  const int m = medianOfInts(counts);
  const int x = *std::max_element(counts.begin(), counts.end());
  if (m <= 0) return false;
  // Rows of 5, 6 and 10 faces: 10 / 6 = 1.67 and 10 is at least 6 + 4, so one row probably holds
  // two.
  if (static_cast<double>(x) / m > 1.56 && x >= m + 4) return true;
  // Covers few rows, where the upper median may be the maximum itself: with 4 and 11 faces the
  // test above sees a ratio of 1, but 11 exceeds 7.5 × 1.38 = 10.35.
  return x > (static_cast<double>(n) / c) * 1.38 && c >= 2;
}

// The wide photo's counterpart to refineRowsByCxNeighborhood, and more careful: a face may change
// only to an adjacent row, must lie between the two row medians, and is judged by neighbours close
// to it in height as well as in cx.
GprRowLabels refineWideRowsByCxBand(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels, double H) {
  const int n = static_cast<int>(faces.size());
  if (n < 9) return labels;
  const auto order = orderByCx(faces);
  const auto v = vertKeys(faces);
  const int h = oddWindow(0.035, n, 9, 21) / 2;
  const double band = 0.08 * H;
  const double reach = 0.52 * H;
  GprRowLabels current = labels;
  GprWindowTally tally(labels);
  for (int pass = 0; pass < 2; ++pass) {
    const auto rowMedian = rowMedians(v, current);
    auto medianFor = [&](int label) -> std::optional<double> {
      const auto it = rowMedian.find(label);
      if (it == rowMedian.end()) return std::nullopt;
      return it->second;
    };
    GprRowLabels next = current;
    for (int j = 0; j < n; ++j) {
      const int face = order[j];
      const int L = current[face];
      const auto mL = medianFor(L);
      if (!mL) continue;
      bool eligible = false;
      for (int M : {L - 1, L + 1}) {
        const auto mM = medianFor(M);
        // Between the two medians, with 0.08 H of slack at both ends; faces beyond them are
        // clearly in their row and are left alone.
        if (mM && v[face] >= std::min(*mL, *mM) - band && v[face] <= std::max(*mL, *mM) + band) eligible = true;
      }
      if (!eligible) continue;
      tally.reset();
      for (int p = std::max(j - h, 0); p <= std::min(j + h, n - 1); ++p) {
        if (p == j) continue;
        const int other = order[p];
        const int M = current[other];
        // Faces two or more rows off, or more than 0.52 H away in height, have no say.
        if (std::abs(M - L) > 1 || std::abs(v[other] - v[face]) > reach) continue;
        tally.add(M);
      }
      if (tally.empty()) continue;
      const int own = tally.count(L);
      const auto [K, c] = tally.majority(L);
      if (K == L || std::abs(K - L) != 1) continue;
      const auto mK = medianFor(K);
      if (!mK) continue;
      // Needs at least two neighbours and a lead of one over the face's own row; the new row's
      // median may be up to 0.14 H farther away than the old one.
      if (c >= 2 && c >= own + 1 && std::abs(v[face] - *mK) <= std::abs(v[face] - *mL) + 0.14 * H) next[face] = K;
    }
    // A second step for the two lowest rows: a face in row 1 that sits above its median and has at
    // least two faces of row 2 close by is lifted into row 2. It reads `next` and writes a copy,
    // so lifted faces do not pull others along.
    const auto m1 = medianFor(1);
    if (m1 && medianFor(2)) {
      GprRowLabels lifted = next;
      for (int j = 0; j < n; ++j) {
        const int face = order[j];
        if (next[face] != 1 || v[face] >= *m1 - 0.06 * H) continue;
        int behind = 0;
        for (int p = std::max(j - h, 0); p <= std::min(j + h, n - 1); ++p) {
          if (p != j && next[order[p]] == 2 && std::abs(v[order[p]] - v[face]) <= reach) ++behind;
        }
        if (behind >= 2) lifted[face] = 2;
      }
      next = std::move(lifted);
    }
    current = std::move(next);
  }
  return current;
}

GprRowLabels wideAutoRowPipeline(const std::vector<GprFaceCentre>& faces, double H) {
  const int n = static_cast<int>(faces.size());
  if (n == 0) return {};
  if (n == 1) return {1};
  if (vertSpreadForPts(faces) < kSingleRowFactor * H) return GprRowLabels(n, 1);
  // The estimate is passed on as a fixed count, so the automatic joining of close centres does not
  // reduce it again.
  const int count = estimateWideRowCount(faces, n, H);
  if (count <= 1) return GprRowLabels(n, 1);
  // The band pass gives labels 1 and 2 a special role as the two lowest rows, so the numbering has
  // to be in order before it runs.
  auto labels = renumberRowsByMeanCy(faces, assignRowsKMeansCy(faces, count, H));
  labels = refineWideRowsByCxBand(faces, labels, H);
  return renumberRowsByMeanCy(faces, labels);
}

// Turns the centres by -t about their mean, which undoes a tilt of t, and leaves the face heights
// as they are. Two faces at (-100, -10) and (100, 10) with t = 0.0997 both end up at height 0.
std::vector<GprFaceCentre> rotatedAboutCentroid(const std::vector<GprFaceCentre>& faces, double t) {
  if (faces.empty() || t == 0 || std::abs(t) < 1e-6) return faces;
  double mx = 0, my = 0;
  for (const auto& f : faces) {
    mx += f.cx;
    my += f.cy;
  }
  mx /= static_cast<double>(faces.size());
  my /= static_cast<double>(faces.size());
  const double c = std::cos(-t);
  const double s = std::sin(-t);
  std::vector<GprFaceCentre> out = faces;
  for (auto& f : out) {
    const double dx = f.cx - mx;
    const double dy = f.cy - my;
    f.cx = mx + c * dx - s * dy;
    f.cy = my + s * dx + c * dy;
  }
  return out;
}

std::vector<GprFaceCentre> layoutPointsForSeatAlgorithm(const std::vector<GprFaceCentre>& faces,
                                                        const GprLandmarkList& landmarks, bool notWide) {
  // Landmarks are matched to faces by position, so a list of another length cannot be used and the
  // points stay as they are.
  if (landmarks.size() != faces.size()) return faces;
  if (notWide) return gprCompensateGridPointsForPhotoTilt(faces, landmarks);
  // A wide photo's rows drift further across it: at 2 degrees over 6000
  // pixels by more than a row's height. Level it too, but only on a tilt
  // many faces agree on, so that head roll or a curved panorama is left be.
  return rotatedAboutCentroid(faces, gprReliablePhotoTiltRadians(landmarks));
}

// Matches faces to slots from left to right with the least total shift, leaving slots free where
// that is cheaper. Both lists must be ascending. Positions 110 and 290 with slots at 100, 200 and
// 300 give columns 1 and 3.
std::vector<int> assignColsOrdered(const std::vector<double>& positions, const std::vector<double>& slotXs) {
  const size_t r = positions.size();
  const size_t m = slotXs.size();
  if (r == 0) return {};
  if (m == 0) return std::vector<int>(r, 1);
  std::vector<int> out(r);
  // More faces than slots cannot be matched one to one, so they are simply numbered from 1.
  if (m < r) {
    std::iota(out.begin(), out.end(), 1);
    return out;
  }
  // cost[i][j] is the least shift for the first i faces within the first j slots. Entries with
  // fewer slots than faces keep the huge value as impossible; row 0 is free, since slots on the
  // left may stay empty.
  std::vector<std::vector<double>> cost(r + 1, std::vector<double>(m + 1, 1e30));
  std::vector<std::vector<char>> matched(r + 1, std::vector<char>(m + 1, 0));
  std::fill(cost[0].begin(), cost[0].end(), 0.0);
  for (size_t i = 1; i <= r; ++i) {
    for (size_t j = i; j <= m; ++j) {
      const double match = cost[i - 1][j - 1] + std::abs(positions[i - 1] - slotXs[j - 1]);
      const double skip = cost[i][j - 1];
      // On a tie the later slot is taken: a face at 150 between slots at 100 and 200 gets column
      // 2.
      if (match <= skip) {
        cost[i][j] = match;
        matched[i][j] = 1;
      } else {
        cost[i][j] = skip;
      }
    }
  }
  size_t i = r;
  size_t j = m;
  // Walks back from the last slot: j drops at each step, i only where a face was matched, so each
  // face gets one slot.
  while (i > 0 && j > 0) {
    if (matched[i][j]) {
      out[i - 1] = static_cast<int>(j);
      --i;
    }
    --j;
  }
  return out;
}

// The fullest row gives the slots, at the cx of its faces, and the rows, itself included, are
// matched against them. Faces above one another thus share a column number even when their rows
// differ in length.
std::vector<int> colAssignmentForRows(const std::vector<GprFaceCentre>& faces, const GprRowLabels& labels) {
  if (faces.empty()) return {};
  std::map<int, std::vector<int>> rows;
  std::vector<int> firstSeen;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto& members = rows[labels[i]];
    if (members.empty()) firstSeen.push_back(labels[i]);
    members.push_back(static_cast<int>(i));
  }
  int reference = firstSeen.front();
  double referenceMean = 0;
  for (int label : firstSeen) {
    const auto& members = rows[label];
    double sum = 0;
    for (int i : members) sum += rowVertForClustering(faces[i]);
    const double mean = sum / static_cast<double>(members.size());
    const auto refSize = rows[reference].size();
    // The first row only supplies the mean that the later ones are compared with.
    if (label == firstSeen.front()) {
      // Between rows of equal size the one with the larger mean key wins, the lower one in the
      // picture.
      referenceMean = mean;
    } else if (members.size() > refSize || (members.size() == refSize && mean > referenceMean)) {
      reference = label;
      referenceMean = mean;
    }
  }
  std::vector<double> slotXs;
  for (int i : rows[reference]) slotXs.push_back(faces[i].cx);
  std::sort(slotXs.begin(), slotXs.end());

  std::vector<int> cols(faces.size(), 1);
  for (const auto& [label, members] : rows) {
    std::vector<int> ordered = members;
    std::stable_sort(ordered.begin(), ordered.end(), [&](int a, int b) { return faces[a].cx < faces[b].cx; });
    std::vector<double> positions;
    for (int i : ordered) positions.push_back(faces[i].cx);
    // No row is longer than the reference, so there are enough slots for the matching.
    const auto assigned = assignColsOrdered(positions, slotXs);
    for (size_t k = 0; k < ordered.size(); ++k) cols[ordered[k]] = assigned[k];
  }
  return cols;
}

}  // namespace gpr_grid_detail

namespace {

double gprMedianHeight(const std::vector<GprFaceCentre>& faces) {
  std::vector<double> heights;
  for (const auto& f : faces) heights.push_back(f.height);
  return gpr_grid_detail::medianDouble(std::move(heights));
}

// Tries one more row at a time, five times at most, while the row sizes look uneven. A candidate
// is kept only if it is more balanced, and the first that is not ends the search.
GprRowLabels gprTryMoreRows(const std::vector<GprFaceCentre>& points, GprRowLabels labels, double H) {
  const int n = static_cast<int>(points.size());
  const int upper = gpr_grid_detail::kUpperFromGeometry(points, n, H);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!gpr_grid_detail::shouldTryMoreRows(labels, n, upper)) break;
    const int d = static_cast<int>(std::set<int>(labels.begin(), labels.end()).size()) + 1;
    if (d > upper || d > n) break;
    auto candidate = gpr_grid_detail::assignRowsKMeansCy(points, d, H);
    candidate = gpr_grid_detail::refineRowsByCxNeighborhood(points, candidate, H);
    candidate = gpr_grid_detail::snapAdjacentRowMedians(points, candidate, H);
    candidate = gpr_grid_detail::refineRowsByHorizontalGaps(points, candidate, H);
    candidate = gpr_grid_detail::renumberRowsByMeanCy(points, candidate);
    // The small margin keeps rounding differences from passing as an improvement.
    if (gpr_grid_detail::rowCountImbalanceScore(candidate) < gpr_grid_detail::rowCountImbalanceScore(labels) - 1e-9)
      labels = std::move(candidate);
    else
      break;
  }
  return labels;
}

// Accepts the list only when it removes at most a third and leaves four.
std::vector<int> gprAcceptRemoval(std::vector<int> indices, int n) {
  const int k = static_cast<int>(indices.size());
  // All or nothing: a list over the limit is dropped, not shortened. Nine faces allow up to three
  // removals, six allow two.
  if (k < 1 || k > n / 3 || n - k < 4) return {};
  return indices;
}

double gprBoxCentreX(const GprGridFace& f) { return f.x + f.width / 2; }

bool gprLeftOf(const GprGridFace& a, const GprGridFace& b) {
  const double ca = gprBoxCentreX(a);
  const double cb = gprBoxCentreX(b);
  // The id settles equal centres, so the order is the same whatever order the faces arrive in.
  if (ca != cb) return ca < cb;
  return a.id < b.id;
}

}  // namespace

// Seat i belongs to face i. The wide test looks at the original points, before they are levelled.
// A fixed count replaces the row estimate but not the levelling, and in wide photos the band pass
// still follows it.
std::vector<GprSeat> computeGprGridLayout(const std::vector<GprFaceCentre>& faces, std::optional<int> photoSideA,
                                          std::optional<int> photoSideB, const GprLandmarkList& landmarks,
                                          std::optional<int> fixedVerticalClusterCount) {
  if (faces.empty()) return {};
  const bool wide = gprInferWideGroupLayout(faces, photoSideA, photoSideB);
  const auto points = gpr_grid_detail::layoutPointsForSeatAlgorithm(faces, landmarks, !wide);
  const double H = gprMedianHeight(points);
  GprRowLabels labels;
  if (fixedVerticalClusterCount) {
    labels = gpr_grid_detail::renumberRowsByMeanCy(
        points, gpr_grid_detail::assignRowsKMeansCy(points, *fixedVerticalClusterCount, H));
    if (wide)
      labels =
          gpr_grid_detail::renumberRowsByMeanCy(points, gpr_grid_detail::refineWideRowsByCxBand(points, labels, H));
  } else if (wide) {
    labels = gpr_grid_detail::wideAutoRowPipeline(points, H);
  } else {
    labels = gprTryMoreRows(points, gpr_grid_detail::fullAutoRowPipelineWithStrip(points, H), H);
  }
  // Columns come last because they depend on which faces share a row.
  const auto cols = gpr_grid_detail::colAssignmentForRows(points, labels);
  std::vector<GprSeat> seats(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) seats[i] = {cols[i], labels[i]};
  return seats;
}

// Decides which row pipeline runs. From 12 faces on, a photo longer than 16:9 is enough, whichever
// side is given first; otherwise at least 24 faces must themselves be spread out widely.
bool gprInferWideGroupLayout(const std::vector<GprFaceCentre>& faces, std::optional<int> sideA,
                             std::optional<int> sideB) {
  const size_t n = faces.size();
  if (n < 12) return false;
  if (sideA && sideB) {
    const double a = std::max(*sideA, 1);
    const double b = std::max(*sideB, 1);
    // 4000 by 2000 gives 2, above 1.78, so it is wide. Raising the sides to at least 1 above keeps
    // the division defined.
    if (std::max(a, b) / std::min(a, b) > 16.0 / 9.0) return true;
  }
  if (n < 24) return false;
  double minX = faces[0].cx, maxX = faces[0].cx, minY = faces[0].cy, maxY = faces[0].cy;
  for (const auto& f : faces) {
    minX = std::min(minX, f.cx);
    maxX = std::max(maxX, f.cx);
    minY = std::min(minY, f.cy);
    maxY = std::max(maxY, f.cy);
  }
  const double ratio = std::max(maxX - minX, 1e-6) / std::max(maxY - minY, 1e-6);
  // A large group of 80 or more counts as wide at a lower ratio, since many faces fill more rows.
  return ratio >= 3.8 || (n >= 80 && ratio >= 2.6);
}

bool gprLandmarkLooksFrontalForPhotoTilt(const FaceLandmark& l) {
  const auto dist = [](const FaceLandmark::Point& a, const FaceLandmark::Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  const double d = dist(l.leftEye, l.rightEye);
  // With the eyes closer than six pixels, an error of one pixel would change the eye line's angle
  // too much.
  if (d < 6) return false;
  // The nose must lie between the eyes with a margin: eyes at 100 and 150 allow 106 to 144. A
  // turned head pushes it towards one eye.
  if (l.nose.x < l.leftEye.x + 0.12 * d || l.nose.x > l.rightEye.x - 0.12 * d) return false;
  if (std::abs(dist(l.nose, l.leftEye) - dist(l.nose, l.rightEye)) / d > 0.38) return false;
  // Heights grow downwards, so the mouth must not be noticeably above the nose.
  return (l.leftMouth.y + l.rightMouth.y) / 2 >= l.nose.y - 0.05 * d;
}

namespace {

struct GprTiltEstimate {
  double tilt = 0;
  std::vector<double> kept;  // the eye-line angles the tilt is the median of
};

// Takes the median angle of the eye lines of frontal faces, drops angles far from it and takes the
// median again. Fewer than five usable faces, or fewer than three left after that, give a tilt of
// zero.
GprTiltEstimate estimatePhotoTilt(const GprLandmarkList& landmarks) {
  std::vector<double> angles;
  for (const auto& entry : landmarks) {
    if (!entry || !gprLandmarkLooksFrontalForPhotoTilt(*entry)) continue;
    const double dx = entry->rightEye.x - entry->leftEye.x;
    const double dy = entry->rightEye.y - entry->leftEye.y;
    if (std::hypot(dx, dy) >= 6) angles.push_back(std::atan2(dy, dx));
  }
  if (angles.size() < 5) return {};
  const double m = gpr_grid_detail::medianDouble(angles);
  std::vector<double> dev;
  for (double a : angles) dev.push_back(std::abs(a - m));
  // 1.4826 turns a median deviation into a standard deviation for normal data, so this is three of
  // them. The floor of 0.02 keeps nearly identical angles from being rejected over tiny
  // differences.
  const double limit = std::max(gpr_grid_detail::medianDouble(dev) * 3 * 1.4826, 0.02);
  GprTiltEstimate out;
  for (double a : angles)
    if (std::abs(a - m) <= limit) out.kept.push_back(a);
  if (out.kept.size() < 3) return {};
  const double c = gpr_grid_detail::medianDouble(out.kept);
  // Applied only between about 0.5 and 15 degrees: less is not worth correcting, and more is taken
  // as not being a camera tilt. Zero tells the callers to leave the points alone.
  out.tilt = std::abs(c) >= 0.0087 && std::abs(c) <= 0.26 ? c : 0.0;
  return out;
}

}  // namespace

double gprEstimatePhotoTiltRadians(const GprLandmarkList& landmarks) { return estimatePhotoTilt(landmarks).tilt; }

double gprReliablePhotoTiltRadians(const GprLandmarkList& landmarks) {
  const GprTiltEstimate e = estimatePhotoTilt(landmarks);
  if (e.tilt == 0) return 0;
  size_t present = 0;
  for (const auto& entry : landmarks) present += entry.has_value();
  const size_t k = e.kept.size();
  // At least eight angles, and at least half of the faces with landmarks, must support the tilt:
  // with 20 such faces, ten.
  if (k < 8 || 2 * k < present) return 0;
  // Standard error of the median of k angles, from their robust spread: a
  // tilt within 2.5 of them of level may be head roll, not the camera.
  std::vector<double> dev;
  for (double a : e.kept) dev.push_back(std::abs(a - e.tilt));
  const double sigma = 1.4826 * gpr_grid_detail::medianDouble(dev);
  // With 25 angles and a sigma of 0.05 this is 0.0125, so a tilt below 0.031 radians is treated as
  // level.
  const double standardError = 1.2533 * sigma / std::sqrt(double(k));
  return std::abs(e.tilt) >= 2.5 * standardError ? e.tilt : 0.0;
}

std::vector<GprFaceCentre> gprCompensateGridPointsForPhotoTilt(const std::vector<GprFaceCentre>& faces,
                                                               const GprLandmarkList& landmarks) {
  if (faces.empty() || landmarks.size() != faces.size()) return faces;
  return gpr_grid_detail::rotatedAboutCentroid(faces, gprEstimatePhotoTiltRadians(landmarks));
}

// Levels the points just as computeGprGridLayout does, so the same faces, sides, landmarks and
// rows give the same columns. Meant for rows that are already known.
std::vector<int> gprColAssignmentForRows(const std::vector<GprFaceCentre>& faces, const GprRowLabels& rows,
                                         std::optional<int> sideA, std::optional<int> sideB,
                                         const GprLandmarkList& landmarks) {
  const bool wide = gprInferWideGroupLayout(faces, sideA, sideB);
  return gpr_grid_detail::colAssignmentForRows(gpr_grid_detail::layoutPointsForSeatAlgorithm(faces, landmarks, !wide),
                                               rows);
}

// Scores a face by the distance to its second-nearest neighbour, in face heights, and reports
// those far above the median score. Using the second neighbour means that two strays next to each
// other are still noticed.
std::vector<int> gprLocalIndicesOfExtremeSpatialOutlierFaces(const std::vector<GprFaceCentre>& faces) {
  const int n = static_cast<int>(faces.size());
  if (n < 6) return {};
  const double h = gprMedianHeight(faces);
  if (h <= 1e-6) return {};
  std::vector<double> scores(n);
  for (int i = 0; i < n; ++i) {
    std::vector<double> d;
    for (int j = 0; j < n; ++j)
      if (j != i) d.push_back(std::hypot(faces[i].cx - faces[j].cx, faces[i].cy - faces[j].cy) / h);
    std::sort(d.begin(), d.end());
    scores[i] = d.size() >= 2 ? d[1] : d[0];
  }
  const double M = gpr_grid_detail::medianDouble(scores);
  if (M <= 1e-9) return {};
  // With a median score of 1.5 a face must be 18 heights away; in a tight group at 0.3 the floor
  // of 6 applies instead of 3.6.
  const double threshold = std::max(12 * M, 6.0);
  std::vector<int> out;
  for (int i = 0; i < n; ++i)
    if (scores[i] >= threshold) out.push_back(i);
  return gprAcceptRemoval(std::move(out), n);
}

// Reports faces that are alone in their row, provided some row has at least two; when all rows are
// single, standing alone means nothing.
std::vector<int> gprLocalIndicesOnSingletonGridRows(const std::vector<GprSeat>& seats) {
  const int n = static_cast<int>(seats.size());
  if (n < 2) return {};
  std::map<int, int> counts;
  for (const auto& s : seats) ++counts[s.row];
  if (std::none_of(counts.begin(), counts.end(), [](const auto& e) { return e.second > 1; })) return {};
  std::vector<int> out;
  for (int i = 0; i < n; ++i)
    if (counts[seats[i].row] == 1) out.push_back(i);
  return gprAcceptRemoval(std::move(out), n);
}

bool gprGroupFaceBoxSuppressedByList(const std::vector<GprFaceRect>& boxes, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return false;
  for (const auto& b : boxes) {
    if (b.width <= 0 || b.height <= 0) continue;
    // Boxes apart from each other give a negative extent; without the zero, two negative ones
    // would multiply to a positive overlap.
    const double iw = std::max(0.0, std::min(x + w, b.x + b.width) - std::max(x, b.x));
    const double ih = std::max(0.0, std::min(y + h, b.y + b.height) - std::max(y, b.y));
    const double inter = iw * ih;
    const double uni = b.width * b.height + w * h - inter;
    if (uni > 0 && inter / uni >= 0.45) return true;
  }
  return false;
}

// Ordinals in Chinese numerals up to 99 and in digits from 100 on. Numbers below 1 give an empty
// string.
QString gprChineseOrdinal(int number, const QString& unit) {
  if (number < 1) return {};
  static const QString digits[] = {QString(),
                                   QStringLiteral("一"),
                                   QStringLiteral("二"),
                                   QStringLiteral("三"),
                                   QStringLiteral("四"),
                                   QStringLiteral("五"),
                                   QStringLiteral("六"),
                                   QStringLiteral("七"),
                                   QStringLiteral("八"),
                                   QStringLiteral("九")};
  const QString ten = QStringLiteral("十");
  QString text;
  if (number <= 9) {
    text = digits[number];
  } else if (number <= 19) {
    text = ten + digits[number % 10];
  } else if (number <= 99) {
    // digits[0] is empty, so 20 becomes 二十 without a trailing digit, and 35 becomes 三十五. The
    // branch above does the same for 10.
    text = digits[number / 10] + ten + digits[number % 10];
  } else {
    text = QString::number(number);
  }
  return QStringLiteral("第") + text + unit;
}

// The face's place in its row, counted from 1 by the faces to its left. An unknown id or a face
// without a row gives no value.
std::optional<int> gprSlotOrdinalLeftToRight(const std::vector<GprGridFace>& faces, qint64 faceId) {
  const auto it = std::find_if(faces.begin(), faces.end(), [&](const GprGridFace& f) { return f.id == faceId; });
  if (it == faces.end() || !it->gridRow) return std::nullopt;
  int before = 0;
  for (const auto& f : faces) {
    if (f.id != faceId && f.gridRow == it->gridRow && gprLeftOf(f, *it)) ++before;
  }
  return before + 1;
}

// The same numbering for all placed faces at once, with one sort instead of a scan per face. Both
// use gprLeftOf, so the two functions agree.
QHash<qint64, int> gprSlotOrdinalsLeftToRight(const std::vector<GprGridFace>& faces) {
  const std::vector<GprGridFace> placed = gprSortedPlacedFacesByRowSlot(faces);
  QHash<qint64, int> out;
  out.reserve(qsizetype(placed.size()));
  int slot = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Sorting puts the faces of a row together, so the count restarts at 1 where the row changes.
    slot = i > 0 && placed[i - 1].gridRow == placed[i].gridRow ? slot + 1 : 1;
    out.insert(placed[i].id, slot);
  }
  return out;
}

std::optional<QString> gprFormatGridRowSlotLabel(const std::vector<GprGridFace>& faces, qint64 faceId) {
  const auto slot = gprSlotOrdinalLeftToRight(faces, faceId);
  if (!slot) return std::nullopt;
  const auto it = std::find_if(faces.begin(), faces.end(), [&](const GprGridFace& f) { return f.id == faceId; });
  // A slot was found, so the face exists and has a row, and both can be dereferenced. Row 2, third
  // from the left, reads 第二排、第三个.
  return gprChineseOrdinal(*it->gridRow, QStringLiteral("排")) + QStringLiteral("、") +
         gprChineseOrdinal(*slot, QStringLiteral("个"));
}

GprLandmarkList gprLandmarksFromGroupFaces(const std::vector<GprGridFace>& faces) {
  GprLandmarkList out;
  out.reserve(faces.size());
  // One entry per face in the same order; the layout ignores a landmark list whose length differs
  // from the number of faces.
  for (const auto& f : faces) out.push_back(gprDecodeLandmarkBlob(f.landmarkBlob));
  return out;
}

std::vector<GprGridFace> gprSortedPlacedFacesByRowSlot(const std::vector<GprGridFace>& faces) {
  std::vector<GprGridFace> placed;
  for (const auto& f : faces)
    if (f.gridRow) placed.push_back(f);
  std::stable_sort(placed.begin(), placed.end(), [](const GprGridFace& a, const GprGridFace& b) {
    // Faces without a row were left out above, so both rows can be dereferenced here.
    if (*a.gridRow != *b.gridRow) return *a.gridRow < *b.gridRow;
    return gprLeftOf(a, b);
  });
  return placed;
}

}  // namespace zv
