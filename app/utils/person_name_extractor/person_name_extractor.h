#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

// A name and its confidence: 3 from a name label, 2 from named-entity
// recognition, 1 from the word lists, 0 for none.
struct ExtractedName {
  std::optional<QString> name;
  int level = 0;
  bool operator==(const ExtractedName&) const = default;
};

// Picks one person's name out of the text lines read on one photo.
class PersonNameExtractor {
 public:
  using NerCall = std::function<QFuture<QList<std::optional<QString>>>(const QStringList& lines)>;

  // The process-wide extractor (word lists loaded once).
  static PersonNameExtractor& instance();
  PersonNameExtractor() = default;

  // Parses the two word lists (UTF-8 texts, one entry a line; "#" lines
  // and empty lines dropped). Loads once; later calls do nothing.
  void initialize(const std::function<QString()>& surnames, const std::function<QString()>& englishNames);
  bool isLoaded() const { return loaded_; }

  // Label, then named-entity recognition (through `ner`), then word lists.
  QFuture<ExtractedName> extractPersonName(const QStringList& lines, NerCall ner) const;

  // The steps, for the callers that run them apart and for tests.
  static std::optional<QString> extractAfterColon(const QString& line, const QString& label);
  std::optional<ExtractedName> labelStep(const QStringList& lines) const;
  static std::optional<QString> longestNerName(const QList<std::optional<QString>>& names);
  // (line, score) of the best word-list candidate; none without one.
  std::optional<std::pair<QString, double>> bestLexiconCandidate(const QStringList& lines) const;
  double scoreChineseNameBySurname(const QString& text) const;
  bool isLikelyChineseBySurname(const QString& text) const;
  static bool isLikelyMinorityNameWithDot(const QString& text);
  bool isLikelyEnglishByNameList(const QString& text) const;

 private:
  bool loaded_ = false;
  QStringList surname_list_;
  QSet<QString> surname_set_;
  QSet<QString> english_names_;
};

}  // namespace zv
