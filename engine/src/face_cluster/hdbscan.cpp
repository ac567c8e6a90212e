/*
 * Groups points by density and labels each with its cluster, or -1 when it belongs to none.
 * cluster() builds a full distance matrix, links the points into a minimum spanning tree, replays
 * its edges shortest first as a merge tree, condenses that tree to splits with two big enough
 * sides, and selects the most stable clusters. The stages share index conventions: ids below n are
 * points, higher ids are merges, and a condensed cluster has a lower index than its children.
 * Memory grows with the square of the number of points.
 */
#include "face_cluster/hdbscan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zv::face_cluster::hdbscan {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads `b` up to the length of `a`, so both must have the same dimension; cluster() checks this
// before the first call.
double distance(const std::vector<float>& a, const std::vector<float>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    s += d * d;
  }
  return std::sqrt(s);
}

struct Edge {
  size_t a, b;
  double weight;
};

// Prim's tree over the mutual reachability distances.
std::vector<Edge> spanning_tree(const std::vector<std::vector<double>>& d, const std::vector<double>& core) {
  const size_t n = d.size();
  std::vector<Edge> edges;
  std::vector<bool> in(n, false);
  // For each point outside the tree, `best` holds its cheapest link to the tree so far and `from`
  // the tree point at the other end.
  std::vector<double> best(n, kInf);
  std::vector<size_t> from(n, 0);
  size_t current = 0;
  in[0] = true;
  for (size_t step = 1; step < n; ++step) {
    size_t next = n;
    for (size_t j = 0; j < n; ++j) {
      if (in[j]) continue;
      // The mutual reachability distance is the largest of the pair's distance and both core
      // distances. Points 0.2 apart with cores 0.5 and 0.3 count as 0.5 apart, which pushes points
      // in sparse areas away.
      const double m = std::max({d[current][j], core[current], core[j]});
      if (m < best[j]) {
        best[j] = m;
        from[j] = current;
      }
      // The value n means no candidate yet. On equal distances the lowest index stays.
      if (next == n || best[j] < best[next]) next = j;
    }
    in[next] = true;
    edges.push_back({from[next], next, best[next]});
    current = next;
  }
  // Merging relies on ascending weights. The stable sort keeps equal edges in the order they were
  // found, so ties give the same result on each run.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.weight < y.weight; });
  return edges;
}

// A node of the single-linkage tree: leaves are points 0..n-1.
struct Merge {
  size_t left, right;
  double distance;
  size_t size;
};

// Roots are their own parents. Each step also shortens the path it walks, which keeps later
// lookups quick on long chains.
size_t find(std::vector<size_t>& parent, size_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// A cluster of the condensed tree.
struct Condensed {
  // Lambda is the inverse of distance, so it grows as clusters get tighter. `birth_lambda` is the
  // level at which the cluster split from its parent; the root has parent -1 and birth 0.
  int64_t parent = -1;
  double birth_lambda = 0;
  double stability = 0;
  std::vector<size_t> children;
  std::vector<std::pair<size_t, double>> points;  // points that fell out, with their lambda
};

double lambda_of(double distance) { return distance > 0 ? 1.0 / distance : kInf; }

}  // namespace

Result<std::vector<int32_t>> cluster(const std::vector<std::vector<float>>& points, const Settings& s) {
  const size_t n = points.size();
  std::vector<int32_t> labels(n, -1);
  if (n == 0) return labels;
  for (const auto& p : points) {
    // A shorter row would make distance() read past its end, and a NaN would upset the comparisons
    // that the sorting and tree building depend on.
    if (p.size() != points[0].size()) return make_error("points differ in dimension");
    for (float v : p) {
      if (!std::isfinite(v)) return make_error("points hold values that are not finite");
    }
  }
  const size_t min_size = std::max<size_t>(s.min_cluster_size, 2);
  // A lone point stays -1 even when a single cluster is allowed.
  if (n == 1) return labels;
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) d[i][j] = d[j][i] = distance(points[i], points[j]);
  std::vector<double> core(n);
  // Each row includes the point's zero distance to itself, so min_samples counts the point too: 3
  // gives k = 2, the second nearest neighbour, and 1 gives a core distance of 0.
  const size_t k = std::min(std::max<size_t>(s.min_samples, 1), n) - 1;
  for (size_t i = 0; i < n; ++i) {
    // Works on a copy because nth_element reorders it, while spanning_tree still needs the matrix
    // intact.
    std::vector<double> row = d[i];
    std::nth_element(row.begin(), row.begin() + long(k), row.end());
    core[i] = row[k];
  }
  const std::vector<Edge> edges = spanning_tree(d, core);

  // Single linkage: node n + m is the m-th merge.
  std::vector<Merge> merges;
  // n points and n - 1 merges make 2n - 1 nodes. With 4 points the merges are nodes 4, 5 and 6,
  // and node 6 is the root.
  std::vector<size_t> parent(2 * n - 1), size(2 * n - 1, 1);
  std::iota(parent.begin(), parent.end(), 0);
  for (const Edge& e : edges) {
    const size_t a = find(parent, e.a), b = find(parent, e.b);
    const size_t node = n + merges.size();
    merges.push_back({a, b, e.weight, size[a] + size[b]});
    parent[a] = parent[b] = node;
    size[node] = size[a] + size[b];
  }
  const auto node_size = [&](size_t node) { return node < n ? size_t(1) : merges[node - n].size; };

  // Condense top-down: a split keeps a cluster only when both sides are big
  // enough; smaller sides fall out as points.
  std::vector<Condensed> tree(1);
  std::vector<std::pair<size_t, size_t>> stack{{2 * n - 2, 0}};  // (single-linkage node, condensed cluster)
  // Uses its own stack instead of recursion, since a chain-like merge tree can be almost n levels
  // deep.
  const auto drop_all = [&](size_t node, size_t cluster, double lambda) {
    std::vector<size_t> todo{node};
    while (!todo.empty()) {
      const size_t x = todo.back();
      todo.pop_back();
      if (x < n) {
        tree[cluster].points.push_back({x, lambda});
      } else {
        todo.push_back(merges[x - n].left);
        todo.push_back(merges[x - n].right);
      }
    }
  };
  while (!stack.empty()) {
    auto [node, c] = stack.back();
    stack.pop_back();
    if (node < n) {
      tree[c].points.push_back({node, kInf});
      continue;
    }
    const Merge& m = merges[node - n];
    const double lambda = lambda_of(m.distance);
    const bool left_big = node_size(m.left) >= min_size, right_big = node_size(m.right) >= min_size;
    // With a minimum of 5, sides of 8 and 6 start two new clusters. Sides of 8 and 3 let the
    // cluster continue with the 8 while the 3 fall out at this lambda. With 4 and 3 all points
    // fall out and the cluster ends.
    if (left_big && right_big) {
      for (size_t child : {m.left, m.right}) {
        Condensed next;
        next.parent = int64_t(c);
        next.birth_lambda = lambda;
        tree.push_back(next);
        tree[c].children.push_back(tree.size() - 1);
        stack.push_back({child, tree.size() - 1});
      }
    } else {
      for (size_t child : {m.left, m.right}) {
        if (node_size(child) >= min_size) {
          stack.push_back({child, c});
        } else {
          drop_all(child, c, lambda);
        }
      }
    }
  }
  // Stability: sum over the points that ever belonged of (lambda out - birth).
  std::vector<std::vector<size_t>> members(tree.size());
  // Runs backwards so that the members of the children are complete before their parent reads
  // them.
  for (size_t c = tree.size(); c-- > 0;) {
    for (const auto& [p, lambda] : tree[c].points) {
      // Points that merged at distance 0 have an infinite lambda; they add nothing rather than
      // making the sum infinite.
      const double out = std::isinf(lambda) ? tree[c].birth_lambda : lambda;
      tree[c].stability += out - tree[c].birth_lambda;
      members[c].push_back(p);
    }
    for (size_t child : tree[c].children) {
      // The child's points stayed here until the child was born. Four points with births at 3 and
      // 1 add 4 * (3 - 1) = 8.
      tree[c].stability += double(members[child].size()) * (tree[child].birth_lambda - tree[c].birth_lambda);
      members[c].insert(members[c].end(), members[child].begin(), members[child].end());
    }
  }
  // Excess of mass, bottom-up; the root counts only when allowed.
  std::vector<bool> selected(tree.size(), false);
  // The highest total stability obtainable from each cluster's subtree, filled from the children
  // up.
  std::vector<double> best(tree.size(), 0);
  for (size_t c = tree.size(); c-- > 0;) {
    double children = 0;
    for (size_t child : tree[c].children) children += best[child];
    const bool is_root = c == 0;
    const bool may_select = !is_root || s.allow_single_cluster || tree[c].children.empty();
    // A tie goes to the parent: stability 5 beats children worth 2 + 2.5, and would also beat
    // exactly 5. A childless root gets a score here but is selected only if a single cluster is
    // allowed.
    if (tree[c].children.empty() || (may_select && tree[c].stability >= children)) {
      best[c] = tree[c].stability;
      selected[c] = may_select && (!is_root || s.allow_single_cluster);
      if (selected[c]) {
        // Clears every descendant chosen earlier. `members` includes the descendants' points, so
        // leaving one selected would let its label overwrite this cluster's.
        std::vector<size_t> todo = tree[c].children;
        while (!todo.empty()) {
          const size_t x = todo.back();
          todo.pop_back();
          selected[x] = false;
          todo.insert(todo.end(), tree[x].children.begin(), tree[x].children.end());
        }
      }
    } else {
      // Passes the children's total upwards, so an ancestor competes with the best choice below
      // it.
      best[c] = children;
    }
  }
  int32_t next_label = 0;
  for (size_t c = 0; c < tree.size(); ++c) {
    if (!selected[c]) continue;
    // Selected clusters never contain one another, so each point is labelled at most once. Labels
    // run from 0 without gaps, and points outside them keep -1.
    for (size_t p : members[c]) labels[p] = next_label;
    ++next_label;
  }
  return labels;
}

}  // namespace zv::face_cluster::hdbscan
