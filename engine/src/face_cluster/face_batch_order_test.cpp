/*
 * Checks that face results can be put back in the order their images were handed in, and that this
 * order decides which persons come out. One test feeds hand-made arrivals to restore_input_order,
 * one runs a real producer and consumer whose first image is held back, and one clusters the same
 * photos under several arrival orders. The helpers build results with known embeddings and reduce
 * clusters to names, so two runs can be compared although their face numbers differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>

#include "face_cluster/clustering.hpp"
#include "face_cluster/face_batch.hpp"

namespace zv::face_cluster::service {
namespace {

// Gives the result one face per embedding, keeping faces and embeddings the same length, as
// persons_of reads both with one index.
ImageFaceResult photo(const std::string& path, std::vector<std::vector<float>> embeddings = {}) {
  ImageFaceResult r;
  r.path = path;
  for (size_t i = 0; i < embeddings.size(); ++i) {
    FaceDetection f;
    f.box = {float(i), 0, 10, 10};
    f.score = 0.9f;
    r.faces.push_back(f);
  }
  // Moved only after the loop, which still reads the vector's size.
  r.embeddings = std::move(embeddings);
  return r;
}

std::vector<std::string> paths_of(const std::vector<ImageFaceResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.path);
  return out;
}

// Each person as the sorted "path#face" names of its faces, plus the name of
// its representative: what a photographer sees, whatever the numbering.
using Persons = std::set<std::pair<std::vector<std::string>, std::string>>;

// Flattens the faces of all results into parallel lists, so face m has its name at names[m]. The
// numbering follows the order of `results`, which is how arrival order can reach the clustering.
Persons persons_of(const std::vector<ImageFaceResult>& results, double threshold) {
  std::vector<std::vector<float>> features;
  std::vector<float> confidences;
  std::vector<FaceDetection> detections;
  std::vector<std::string> owners, names;
  for (const auto& r : results) {
    for (size_t i = 0; i < r.faces.size(); ++i) {
      features.push_back(r.embeddings[i]);
      confidences.push_back(r.faces[i].score);
      detections.push_back(r.faces[i]);
      owners.push_back(r.path);
      names.push_back(r.path + "#" + std::to_string(i));
    }
  }
  auto clusters = clustering::cluster_faces(threshold, features, confidences, detections, owners);
  EXPECT_TRUE(clusters.ok()) << clusters.message();
  Persons persons;
  // EXPECT_TRUE does not leave the function, so a failed clustering must return before it is
  // dereferenced.
  if (!clusters.ok()) return persons;
  for (const auto& c : *clusters) {
    std::vector<std::string> members;
    for (uint64_t m : c.faceIndices) members.push_back(names[m]);
    // Sorted so that two clusters with the same faces compare equal whatever order their indices
    // came in.
    std::sort(members.begin(), members.end());
    persons.insert({members, names[c.representativeFaceIndex]});
  }
  return persons;
}

TEST(FaceBatchOrder, ResultsGoBackToTheOrderTheImagesWereHandedIn) {
  // b.jpg stands at places 1 and 3, so with two b results the first to arrive takes place 1 and
  // the second place 3, with c.jpg between them.
  const std::vector<std::string> paths = {"a.jpg", "b.jpg", "c.jpg", "b.jpg", "d.jpg"};
  struct Case {
    const char* what;
    std::vector<std::string> arrived;
    std::vector<std::string> expected;
  } cases[] = {
      {"reversed", {"d.jpg", "b.jpg", "c.jpg", "b.jpg", "a.jpg"}, {"a.jpg", "b.jpg", "c.jpg", "b.jpg", "d.jpg"}},
      {"some images missing (cancelled)", {"c.jpg", "a.jpg"}, {"a.jpg", "c.jpg"}},
      {"a path not handed in goes last", {"x.jpg", "b.jpg", "a.jpg"}, {"a.jpg", "b.jpg", "x.jpg"}},
      {"more results for a path than it was handed in", {"c.jpg", "c.jpg", "a.jpg"}, {"a.jpg", "c.jpg", "c.jpg"}},
      {"nothing arrived", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ImageFaceResult> results;
    for (const auto& p : c.arrived) results.push_back(photo(p));
    restore_input_order(results, paths);
    EXPECT_EQ(paths_of(results), c.expected);
  }

  // A path handed in twice: its results keep their arrival order.
  std::vector<ImageFaceResult> twice = {photo("b.jpg", {{1, 0}}), photo("a.jpg"), photo("b.jpg", {{1, 0}, {0, 1}})};
  // The two b.jpg results differ in face count, one then two, which shows below that neither
  // overtook the other.
  restore_input_order(twice, paths);
  ASSERT_EQ(paths_of(twice), (std::vector<std::string>{"a.jpg", "b.jpg", "b.jpg"}));
  EXPECT_EQ(twice[1].faces.size(), 1u);
  EXPECT_EQ(twice[2].faces.size(), 2u);
}

TEST(FaceBatchOrder, APipelineWhoseFirstImageEndsLastStillGivesTheInputOrder) {
  constexpr size_t kImages = 8;
  std::vector<std::string> paths;
  for (size_t i = 0; i < kImages; ++i) paths.push_back("img" + std::to_string(i));
  std::promise<void> last_sent;
  std::shared_future<void> last = last_sent.get_future().share();
  const ProcessFn process = [&](size_t i, const FaceSender& s) {
    // Blocks one pool thread until the last image is sent, so the pool needs at least one more
    // thread to get there; with a single thread this would wait for ever.
    if (i == 0) last.wait();
    PreparedFaceImage r;
    r.path = paths[i];
    s.send(std::move(r));
    // Set after the send, so image 0 can only enter the channel behind image 7.
    if (i == kImages - 1) last_sent.set_value();
  };
  auto out = run_face_pipeline(kImages, 4, process, [](FaceReceiver rx) {
    PlainConsumerInputs in;
    in.n = kImages;
    return face_embed_consumer(std::move(rx), in);
  });
  ASSERT_TRUE(out.ok()) << out.message();
  ASSERT_EQ(out->size(), kImages);
  // Guards against an empty proof: had the results arrived in order already, the restore below
  // would show nothing.
  EXPECT_NE(paths_of(*out), paths) << "the first image was held back, so it cannot have arrived first";
  restore_input_order(*out, paths);
  EXPECT_EQ(paths_of(*out), paths);
}

// Two persons on three photos each, and one face as near to both: the
// person it joins hangs on the faces' numbering alone, so a batch whose
// photos finish in another order gave other persons.
TEST(FaceBatchOrder, TheSamePhotosArrivingInAnotherOrderGiveTheSamePersons) {
  // Below the 0.71 between `both` and either person, so it may join either, and above the 0
  // between a and b, so those two stay apart.
  constexpr double kThreshold = 0.6;
  const std::vector<float> a = {1, 0, 0}, b = {0, 1, 0};
  const std::vector<float> both = {float(M_SQRT1_2), float(M_SQRT1_2), 0};  // cosine 0.71 to each
  const std::vector<ImageFaceResult> handed_in = {photo("a1.jpg", {a}), photo("a2.jpg", {a}), photo("a3.jpg", {a}),
                                                  photo("b1.jpg", {b}), photo("b2.jpg", {b}), photo("b3.jpg", {b}),
                                                  photo("ab.jpg", {both})};
  const std::vector<std::string> paths = paths_of(handed_in);
  // Indices into handed_in: the input order itself, the b photos before the a photos, and
  // everything reversed.
  const std::vector<size_t> arrivals[] = {{0, 1, 2, 3, 4, 5, 6}, {3, 4, 5, 0, 1, 2, 6}, {6, 5, 4, 3, 2, 1, 0}};

  const Persons expected = persons_of(handed_in, kThreshold);
  ASSERT_EQ(expected.size(), 2u);
  bool arrival_mattered = false;
  for (const auto& arrival : arrivals) {
    std::vector<ImageFaceResult> results;
    for (size_t i : arrival) results.push_back(handed_in[i]);
    // Must be computed before the restore, which reorders `results` in place.
    arrival_mattered = arrival_mattered || persons_of(results, kThreshold) != expected;
    restore_input_order(results, paths);
    EXPECT_EQ(persons_of(results, kThreshold), expected);
  }
  EXPECT_TRUE(arrival_mattered) << "the fixture no longer shows faces moving with the arrival order";
}

}  // namespace
}  // namespace zv::face_cluster::service
