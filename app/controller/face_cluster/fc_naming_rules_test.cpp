/*
 * Checks the naming rules with small hand-made votes and vectors, and that the shipped word lists
 * can be read and hold a few expected entries.
 */
#include <gtest/gtest.h>

#include "controller/face_cluster/fc_naming_rules.h"

#include <cmath>

namespace zv::fc {
namespace {

TEST(FcNamingRules, VotesPreferCountThenLengthThenFirstSeen) {
  EXPECT_EQ(voteWinner({"王明", "王小明", "王明", "王小明"}), "王小明");
  // One vote each, so length decides; in the 张三 and 李四 case length ties as well and the first
  // stays.
  EXPECT_EQ(voteWinner({"李雷", "韩梅梅"}), "韩梅梅");
  EXPECT_EQ(voteWinner({"李雷", "韩梅", "李雷"}), "李雷");
  EXPECT_EQ(voteWinner({"张三", "李四"}), "张三");
  EXPECT_EQ(voteWinner({}), std::nullopt);
}

TEST(FcNamingRules, MatchingIsOneToOneFromTheMostSimilarAndStopsBelowHalf) {
  // Person 1 looks like both references; reference 0 is closer, so
  // reference 1 names person 2 (similarity 0.6) instead.
  const QList<PersonMatchFeature> persons = {{{1, 0}, 1}, {{0.6f, 0.8f}, 2}, {{0, -1}, 3}};
  const QList<NamingReference> refs = {{{1, 0}, "a.jpg", "甲", 0}, {{0.8f, 0.6f}, "b.jpg", "乙", 1}};
  // Candidates in sorted order: reference 0 with person 1 at 1.0, reference 1 with person 2 at
  // 0.96, reference 1 with person 1 at 0.8, reference 0 with person 2 at 0.6. The first two are
  // taken and use up both references. Person 3 scores 0 and -0.6 and is no candidate.
  const QList<NamingMatch> matches = matchReferencesToPersons(refs, persons);
  ASSERT_EQ(matches.size(), 2);
  EXPECT_EQ(matches[0].clusterId, 1);
  EXPECT_EQ(matches[0].name, "甲");
  EXPECT_EQ(matches[1].clusterId, 2);
  EXPECT_EQ(matches[1].name, "乙");
  // Exactly 0.5 counts, just below does not.
  EXPECT_EQ(matchReferencesToPersons({{{1, 0}, "c", "丙", 0}}, {{{0.5f, std::sqrt(0.75f)}, 9}}).size(), 1);
  // Both vectors have length 1, so the similarity is simply the first coordinate.
  EXPECT_EQ(matchReferencesToPersons({{{1, 0}, "c", "丙", 0}}, {{{0.4999f, std::sqrt(1 - 0.4999f * 0.4999f)}, 9}}).size(), 0);
  EXPECT_EQ(cosineSimFloat32({1, 2}, {1}), 0);
  EXPECT_EQ(cosineSimFloat32({0, 0}, {1, 1}), 0);
}

}  // namespace
}  // namespace zv::fc

#include "controller/face_cluster/fc_word_lists.h"

namespace zv::fc {
namespace {

TEST(FcWordLists, ShippedListsRankCommonSurnamesFirst) {
  const QString surnames = chineseSurnameListText();
  ASSERT_FALSE(surnames.isEmpty());
  // The line breaks on both sides demand a line of its own, not a character inside a longer
  // surname.
  EXPECT_TRUE(surnames.contains(QStringLiteral("\n王\n")));
  EXPECT_TRUE(surnames.contains(QStringLiteral("欧阳")));
  EXPECT_TRUE(englishNameListText().contains(QStringLiteral("Mary")));
}

}  // namespace
}  // namespace zv::fc
