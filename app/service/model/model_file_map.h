// Files to fetch: download address to save path, in the order they were
// added (the catalogue's order), without repeated addresses.
#pragma once

#include <QList>
#include <QString>

namespace zv {

struct ModelFileEntry {
  QString address;
  QString savePath;
  bool operator==(const ModelFileEntry&) const = default;
};

class ModelFileMap {
 public:
  ModelFileMap() = default;
  ModelFileMap(std::initializer_list<ModelFileEntry> entries) {
    for (const ModelFileEntry& e : entries) insert(e.address, e.savePath);
  }

  // A known address keeps its place and takes the new save path.
  void insert(const QString& address, const QString& savePath) {
    for (ModelFileEntry& e : entries_) {
      if (e.address == address) {
        e.savePath = savePath;
        return;
      }
    }
    entries_.append({address, savePath});
  }
  void merge(const ModelFileMap& other) {
    for (const ModelFileEntry& e : other.entries_) insert(e.address, e.savePath);
  }
  bool contains(const QString& address) const {
    for (const ModelFileEntry& e : entries_) {
      if (e.address == address) return true;
    }
    return false;
  }

  qsizetype size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  const QList<ModelFileEntry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const ModelFileMap&) const = default;

 private:
  QList<ModelFileEntry> entries_;
};

}  // namespace zv
