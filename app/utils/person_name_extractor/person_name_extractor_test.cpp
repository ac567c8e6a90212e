/*
 * Runs the extractor on word lists and a recognition stub held in memory, so ranks, scores and
 * levels are known in advance. The loaded helper builds the list-backed extractor and ner supplies
 * the recognised names. The cases go from labels through recognition to the lists, first the
 * choice between steps, then the scoring rules. Each future is awaited while its extractor is
 * still alive.
 */
#include <gtest/gtest.h>

#include "future_wait.h"
#include "utils/person_name_extractor/person_name_extractor.h"

namespace zv {
namespace {

using zv::testing_support::awaitResult;

PersonNameExtractor loaded() {
  // The text given below mixes a "#" line, a CRLF ending and plain endings, so loading has to drop
  // the first and strip the carriage return for 王 to match.
  PersonNameExtractor e;
  // Rank 0 王, 1 李, 2 欧阳; 张 far down the list (rank 1000).
  QString surnames = QStringLiteral("# surnames\n王\r\n李\n欧阳\n");
  // Three real entries and 997 fillers take ranks 0 to 999, which puts 张 at rank 1000.
  for (int i = 0; i < 997; ++i) surnames += QStringLiteral("x%1\n").arg(i);
  surnames += QStringLiteral("张\n");
  e.initialize([surnames] { return surnames; }, [] { return QStringLiteral("John\nAnne\nMary\n"); });
  return e;
}

PersonNameExtractor::NerCall ner(QList<std::optional<QString>> names) {
  // The temporary copy matters: a const QList can select the makeReadyFuture overload that yields
  // one result per element, while NerCall needs a single result holding the whole list.
  return [names](const QStringList&) { return QtFuture::makeReadyFuture(QList<std::optional<QString>>(names)); };
}

TEST(PersonNameExtractor, LabelsWinInAnyCaseAndLengthLimitsHold) {
  const PersonNameExtractor e = loaded();
  struct Case {
    QStringList lines;
    std::optional<QString> name;
    int level;
  };
  const std::vector<Case> cases = {
      {{"姓名：李雷"}, "李雷", 3},
      {{"姓名: 李雷"}, "李雷", 3},
      {{"Name: John Smith"}, "John Smith", 3},
      // 21 characters after the label: no value; the next line's label wins.
      {{QStringLiteral("姓名：") + QString(21, QChar(0x4E00)), "NAME:Mary"}, "Mary", 3},
      {{"末尾姓名："}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.join('|').toStdString());
    const ExtractedName got = awaitResult(e.extractPersonName(c.lines, ner({})));
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.level, c.level);
  }
  // A later label beats a name recognition would find earlier.
  EXPECT_EQ(awaitResult(e.extractPersonName({"王小明", "name:Lei"}, ner({"王小明", std::nullopt}))),
            (ExtractedName{"Lei", 3}));
}

TEST(PersonNameExtractor, RecognitionTakesTheLongestNameAndTheFirstOnTies) {
  const PersonNameExtractor e = loaded();
  EXPECT_EQ(awaitResult(e.extractPersonName({"a", "b"}, ner({"王", "欧阳晓雨"}))), (ExtractedName{"欧阳晓雨", 2}));
  // Both names have four characters, so only their order decides.
  EXPECT_EQ(awaitResult(e.extractPersonName({"a", "b"}, ner({"欧阳晓雨", "司马相如"}))), (ExtractedName{"欧阳晓雨", 2}));
  const PersonNameExtractor empty;
  EXPECT_EQ(awaitResult(empty.extractPersonName({"随便"}, ner({std::nullopt}))), (ExtractedName{}));
}

TEST(PersonNameExtractor, WordListScoresFollowRankLengthAndDots) {
  const PersonNameExtractor e = loaded();
  EXPECT_DOUBLE_EQ(e.scoreChineseNameBySurname("王小明"), 140);
  // Six characters with a surname at rank 1000 score far below the three-character name at rank 0.
  EXPECT_DOUBLE_EQ(e.scoreChineseNameBySurname(QStringLiteral("张") + QString(5, QChar(0x4E00))), 48);
  EXPECT_DOUBLE_EQ(e.scoreChineseNameBySurname(QStringLiteral("王·小明")), 162);
  EXPECT_FALSE(e.isLikelyChineseBySurname("王"));
  EXPECT_FALSE(e.isLikelyChineseBySurname(QStringLiteral("王") + QString(15, QChar(0x4E00))));
  EXPECT_TRUE(PersonNameExtractor::isLikelyMinorityNameWithDot(QStringLiteral("买买提・艾力")));
  EXPECT_FALSE(PersonNameExtractor::isLikelyMinorityNameWithDot(QStringLiteral("阿·")));
  EXPECT_TRUE(e.isLikelyEnglishByNameList("Anne-Marie O'Neil Mary"));
  EXPECT_FALSE(e.isLikelyEnglishByNameList("John3"));
  // The winner stands last, so score and not position decides; its seven characters, dot included,
  // give 96 + 4.2 = 100.2.
  const auto best = e.bestLexiconCandidate({"John", "Mary Anne", QStringLiteral("买买提·艾力克")});
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->first, QStringLiteral("买买提·艾力克"));
  EXPECT_DOUBLE_EQ(best->second, 96 + 0.6 * 7);
  // Equal scores: the earlier line.
  EXPECT_EQ(e.bestLexiconCandidate({"王小明", "王大明"})->first, "王小明");
  EXPECT_EQ(awaitResult(e.extractPersonName({"Mary"}, ner({std::nullopt}))), (ExtractedName{"Mary", 1}));
}

}  // namespace
}  // namespace zv
