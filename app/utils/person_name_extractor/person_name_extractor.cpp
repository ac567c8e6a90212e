/*
 * Picks one person's name out of a list of text lines by trying three sources in turn: a labelled
 * value, the names returned by the caller's recogniser, and a score against word lists. The number
 * stored with the result tells which one answered: 3, 2 or 1. initialize() fills the lists that
 * the scoring reads, so it has to run before extraction for surname or English matches to be
 * possible. Only the recogniser step is asynchronous, and a failure there leads to the word lists
 * instead of reaching the caller.
 */
#include "utils/person_name_extractor/person_name_extractor.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

namespace zv {

namespace {

const QChar kDot(0x00B7);
const QChar kKatakanaDot(0x30FB);

// Tests a single UTF-16 unit, so characters stored as surrogate pairs do not count.
bool isCjk(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }

// Blank lines and lines starting with '#' are skipped; the order is kept, which matters for the
// surnames because their position sets the score.
QStringList lines(const QString& text) {
  QStringList out;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) out << line;
  }
  return out;
}

int codePoints(const QString& s) { return int(s.toUcs4().size()); }

// Code units without the middle dots, or none unless 2..15 CJK units.
std::optional<QString> cjkUnits(const QString& text) {
  QString s = text.trimmed();
  s.remove(kDot);
  s.remove(kKatakanaDot);
  if (s.size() < 2 || s.size() > 15) return std::nullopt;
  if (!std::all_of(s.begin(), s.end(), isCjk)) return std::nullopt;
  return s;
}

}  // namespace

PersonNameExtractor& PersonNameExtractor::instance() {
  static PersonNameExtractor extractor;
  return extractor;
}

// Takes effect once. A missing callback counts as an empty list, and a std::exception leaves all
// lists empty but still marks them as loaded, so a later call does not retry.
void PersonNameExtractor::initialize(const std::function<QString()>& surnames,
                                     const std::function<QString()>& englishNames) {
  if (loaded_) return;
  try {
    surname_list_ = lines(surnames ? surnames() : QString());
    surname_set_ = QSet<QString>(surname_list_.begin(), surname_list_.end());
    english_names_.clear();
    for (const QString& n : lines(englishNames ? englishNames() : QString())) english_names_.insert(n.toLower());
    qDebug().noquote() << QStringLiteral("[PersonNameExtractor] 词表加载完成: 中文姓氏=%1, 英文名=%2")
                              .arg(surname_set_.size())
                              .arg(english_names_.size());
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PersonNameExtractor] 词表加载失败: ") + QString::fromUtf8(e.what());
    surname_list_.clear();
    surname_set_.clear();
    english_names_.clear();
  }
  loaded_ = true;
}

// The label must be given in lower case, since it is searched for in the lowered line; the value
// is cut from the original line and keeps its case. The full-width colon goes first, and an empty
// value after it still lets the ASCII colon be tried.
std::optional<QString> PersonNameExtractor::extractAfterColon(const QString& line, const QString& label) {
  const QString lower = line.toLower();
  for (const QString& colon : {QStringLiteral("："), QStringLiteral(":")}) {
    const qsizetype at = lower.indexOf(label + colon);
    if (at < 0) continue;
    const QString value = line.mid(at + label.size() + colon.size()).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

// Lines are taken in order and the first acceptable value wins. A value that is too long does not
// end the search: the other label and the following lines are still tried.
std::optional<ExtractedName> PersonNameExtractor::labelStep(const QStringList& input) const {
  for (const QString& raw : input) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (auto v = extractAfterColon(line, QStringLiteral("姓名"))) {
      const QString t = v->trimmed();
      if (t.size() >= 1 && t.size() <= 20) return ExtractedName{t, 3};
    }
    if (auto v = extractAfterColon(line, QStringLiteral("name"))) {
      const QString t = v->trimmed();
      if (t.size() >= 1 && t.size() <= 30) return ExtractedName{t, 3};
    }
  }
  return std::nullopt;
}

// Empty entries and those above 64 code units are passed over. Length is compared in code points,
// so a surrogate pair counts once, and on a tie the earlier name stays.
std::optional<QString> PersonNameExtractor::longestNerName(const QList<std::optional<QString>>& names) {
  std::optional<QString> best;
  for (const std::optional<QString>& n : names) {
    if (!n) continue;
    const QString t = n->trimmed();
    if (t.isEmpty() || t.size() > 64) continue;
    if (!best || codePoints(t) > codePoints(*best)) best = t;
  }
  return best;
}

bool PersonNameExtractor::isLikelyChineseBySurname(const QString& text) const {
  const std::optional<QString> s = cjkUnits(text);
  if (!s || surname_set_.isEmpty()) return false;
  const int count = int(s->size());
  // Prefixes of up to six units are tried, always leaving at least one for the given name: three
  // units give n = 2, then 1.
  for (int n = std::min(std::max(count - 1, 1), 6); n >= 1; --n) {
    const int rest = count - n;
    if (surname_set_.contains(s->left(n)) && rest >= 1 && rest <= 10) return true;
  }
  return false;
}

// Scores by the longest listed surname that begins the text; earlier list positions score higher.
// A surname at index 10 with two units after it gives 120 - 0.8 + 20 = 139.2, and a middle dot
// adds 22.
double PersonNameExtractor::scoreChineseNameBySurname(const QString& text) const {
  const std::optional<QString> s = cjkUnits(text);
  if (!s || surname_set_.isEmpty()) return 0;
  const int count = int(s->size());
  for (int n = std::min(std::max(count - 1, 1), 6); n >= 1; --n) {
    const QString surname = s->left(n);
    if (!surname_set_.contains(surname)) continue;
    const int given = count - n;
    // Giving up here is final, because a shorter surname would leave even more units for the given
    // name.
    if (given < 1 || given > 10) return 0;
    const double rank = std::clamp(120.0 - 0.08 * surname_list_.indexOf(surname), 20.0, 120.0);
    const double givenPart = given <= 4 ? 20 : 8;
    // The dots have to be looked for in the original text, as cjkUnits() removed them from s.
    const QString trimmed = text.trimmed();
    const double dotPart = (trimmed.contains(kDot) || trimmed.contains(kKatakanaDot)) ? 22 : 0;
    return rank + givenPart + dotPart;
  }
  return 0;
}

// Both dot characters are treated as one, and empty parts are dropped, so a doubled or outer dot
// does no harm. What remains must be two to four parts of one to six characters, 15 at most in
// total.
bool PersonNameExtractor::isLikelyMinorityNameWithDot(const QString& text) {
  QString s = text.trimmed();
  if (!s.contains(kDot) && !s.contains(kKatakanaDot)) return false;
  s.replace(kKatakanaDot, kDot);
  static const QRegularExpression kOnly(QStringLiteral("^[\\x{4e00}-\\x{9fff}\\x{00b7}]+$"));
  if (!kOnly.match(s).hasMatch()) return false;
  QStringList parts = s.split(kDot, Qt::SkipEmptyParts);
  if (parts.size() < 2 || parts.size() > 4) return false;
  int total = 0;
  for (const QString& p : parts) {
    const int n = codePoints(p);
    if (n < 1 || n > 6) return false;
    total += n;
  }
  return total >= 2 && total <= 15;
}

// Every token must look like a Latin word, but one listed token is enough, so an unlisted family
// name does not rule the line out.
bool PersonNameExtractor::isLikelyEnglishByNameList(const QString& text) const {
  const QString s = text.trimmed();
  if (s.size() < 2 || s.size() > 60) return false;
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  const QStringList tokens = s.split(kSpaces, Qt::SkipEmptyParts);
  if (tokens.isEmpty() || tokens.size() > 4) return false;
  static const QRegularExpression kToken(QStringLiteral("^[a-zA-Z][a-zA-Z'-]*$"));
  for (const QString& t : tokens) {
    if (!kToken.match(t).hasMatch()) return false;
  }
  if (english_names_.isEmpty()) return false;
  return std::any_of(tokens.begin(), tokens.end(), [this](const QString& t) { return english_names_.contains(t.toLower()); });
}

// Each line is scored by the first test it passes, so a dotted name with a listed surname gets the
// surname score. Five code points with a dot among them give 96 + 3 = 99 in the second branch; two
// listed English words give 70.
std::optional<std::pair<QString, double>> PersonNameExtractor::bestLexiconCandidate(const QStringList& input) const {
  std::optional<std::pair<QString, double>> best;
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  for (const QString& raw : input) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    double score = 0;
    if (isLikelyChineseBySurname(line)) {
      score = scoreChineseNameBySurname(line);
      if (score <= 0) continue;
    } else if (isLikelyMinorityNameWithDot(line)) {
      score = 96 + 0.6 * codePoints(line);
    } else if (isLikelyEnglishByNameList(line)) {
      int listed = 0;
      for (const QString& t : line.split(kSpaces, Qt::SkipEmptyParts)) listed += english_names_.contains(t.toLower()) ? 1 : 0;
      score = 50 + 10 * listed;
    } else {
      continue;
    }
    // The strict comparison keeps the earlier line when scores are equal.
    if (!best || score > best->second) best = std::make_pair(line, score);
  }
  return best;
}

QFuture<ExtractedName> PersonNameExtractor::extractPersonName(const QStringList& input, NerCall ner) const {
  qDebug().noquote() << QStringLiteral("[PersonNameExtractor] OCR 共 %1 条:").arg(input.size());
  if (std::optional<ExtractedName> labelled = labelStep(input)) return QtFuture::makeReadyFuture(*labelled);
  // Captures this but copies the input, so the extractor must outlive the returned future while
  // the caller's list need not.
  auto fallback = [this, input]() {
    if (auto best = bestLexiconCandidate(input); best && !best->first.isEmpty()) {
      qDebug().noquote() << QStringLiteral("[PersonNameExtractor] 词表回退命中: %1 (score=%2)").arg(best->first).arg(best->second);
      return ExtractedName{best->first, 1};
    }
    return ExtractedName{};
  };
  QFuture<QList<std::optional<QString>>> recognised;
  try {
    // Without a recogniser an empty list stands in, which yields no winner and so ends in the word
    // lists. The try covers a call that throws before it returns a future.
    recognised = ner ? ner(input) : QtFuture::makeReadyFuture(QList<std::optional<QString>>());
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PersonNameExtractor] NER 推理失败: ") + QString::fromUtf8(e.what());
    return QtFuture::makeReadyFuture(fallback());
  }
  // Taking the future itself, not its value, lets the continuation run after a failure too;
  // result() then rethrows the exception inside the try.
  return recognised.then([fallback](QFuture<QList<std::optional<QString>>> done) {
    try {
      if (std::optional<QString> winner = longestNerName(done.result())) return ExtractedName{winner, 2};
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[PersonNameExtractor] NER 推理失败: ") + QString::fromUtf8(e.what());
    }
    return fallback();
  });
}

}  // namespace zv
