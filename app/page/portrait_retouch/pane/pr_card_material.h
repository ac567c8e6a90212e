// The retouch project card serves other tools whose projects hold a plain
// list of photos: their records mapped onto the card's, and the card's
// photos taken from a project list controller's covers.
#pragma once

#include <QList>

#include <optional>

#include "data/portrait_retouch/pr_project.h"

namespace zv {

template <typename Project>
PrProject prCardProjectOf(const Project& p) {
  PrProject card;
  card.id = p.id;
  card.name = p.name;
  card.path = p.path;
  card.createdAt = p.createdAt;
  card.updatedAt = p.updatedAt;
  card.imageCount = int(p.imageCount);
  return card;
}

// None while the project's covers are not loaded.
template <typename ListController>
std::optional<QList<PrImage>> prCardPhotosOf(const ListController& list, qint64 projectId) {
  const auto it = list.projectImages().constFind(projectId);
  if (it == list.projectImages().constEnd()) return std::nullopt;
  QList<PrImage> photos;
  for (const auto& m : *it) {
    PrImage photo;
    photo.id = m.id;
    photo.projectId = m.projectId;
    photo.path = m.path;
    photos << photo;
  }
  return photos;
}

}  // namespace zv
