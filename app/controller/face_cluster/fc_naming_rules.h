#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv::fc {

// The level-1 votes of one person: the name with most votes, then the one
// with more code points, then the first seen. None without votes.
std::optional<QString> voteWinner(const QStringList& votesInOrder);

// A reference photo's face and name, and a person's feature.
struct NamingReference {
  std::vector<float> feature;
  QString imagePath;
  QString name;
  int refIndex = 0;
};
struct PersonMatchFeature {
  std::vector<float> feat;
  qint64 id = 0;
};
struct NamingMatch {
  qint64 clusterId = 0;
  QString imagePath;
  QString name;
  int refIndex = 0;
  double sim = 0;
};

// 0 for different or empty lengths or a zero norm.
double cosineSimFloat32(const std::vector<float>& a, const std::vector<float>& b);
// Pairs with similarity >= 0.5, most similar first, each person and each
// reference used once.
QList<NamingMatch> matchReferencesToPersons(const QList<NamingReference>& references,
                                            const QList<PersonMatchFeature>& persons);

}  // namespace zv::fc
