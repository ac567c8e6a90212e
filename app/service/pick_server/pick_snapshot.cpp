#include "service/pick_server/pick_snapshot.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

#include "data/pick_photo/pp_json_lists.h"
#include "utils/file_util.h"
#include "utils/json_text_writer.h"

namespace zv {

namespace {

template <typename Photo>
void writePhoto(JsonTextWriter& w, const Photo& p) {
  w.beginObject()
      .field("id", p.id)
      .field("name", p.name)
      .field("width", p.width)
      .field("height", p.height)
      .field("status", p.status)
      .field("stars", p.stars)
      .field("flag", p.flag)
      .field("recommended", p.recommended)
      .field("tags", p.tags)
      .field("remark", p.remark)
      .endObject();
}

void writePackage(JsonTextWriter& w, const PpProjectUpsellPackage& p) {
  w.beginObject().field("id", p.id).field("name", p.name).field("photoCount", p.photoCount).key("services").beginArray();
  for (const QString& s : p.services) w.value(s);
  w.endArray()
      .field("priceCents", p.priceCents)
      .field("strikePriceCents", p.strikePriceCents)
      .field("isRecommended", p.isRecommended)
      .field("isRequired", p.isRequired)
      .endObject();
}

void writeSettings(JsonTextWriter& w, const std::optional<PpProjectSettings>& s,
                   const QList<PpProjectUpsellPackage>& packages) {
  w.beginObject().key("upsellPackages").beginArray();
  for (const PpProjectUpsellPackage& p : packages) writePackage(w, p);
  w.endArray();
  if (s) {
    w.field("pickMode", s->pickMode)
        .field("statusRemark", s->statusRemark)
        .field("statusTags", s->statusTags)
        .field("tags", s->tags)
        .field("randomOrder", s->randomOrder)
        .field("isPassMode", s->isPassMode)
        .field("recommendPinFirst", s->recommendPinFirst)
        .field("baseSelectableCount", s->baseSelectableCount)
        .field("upsellEnabled", s->upsellEnabled)
        .field("upsellPerPhotoExtraCents", s->upsellPerPhotoExtra)
        .field("upsellPackagesAllowMulti", s->upsellPackagesAllowMulti)
        .field("wmEnabled", s->wmEnabled)
        .field("wmType", s->wmType)
        .field("wmLayout", s->wmLayout)
        .field("wmGridIndex", s->wmGridIndex)
        .field("wmOpacity", s->wmOpacity)
        .field("wmText", s->wmText)
        .field("wmTextColor", s->wmTextColor)
        .field("wmImageFile", s->wmImageFile)
        .field("wmRevision", pickWmRevision(*s))
        .key("selectedUpsellPackageIds")
        .beginArray();
    QList<qint64> ids = ppDecodeIdList(s->selectedUpsellPackageIds).values();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) w.value(id);
    w.endArray();
  }
  w.endObject();
}

// The photos in `order` as runs of comma-joined objects, composed on a few
// threads at once: the snapshot of a large shoot is sent to every page
// after it is made, and its photos are most of its text.
std::vector<QByteArray> photoRuns(const QList<PpImageMarks>& photos, const std::vector<qsizetype>& order) {
  constexpr size_t kPhotosPerRun = 1500;
  const size_t runs = std::clamp<size_t>((order.size() + kPhotosPerRun - 1) / kPhotosPerRun, 1,
                                         size_t(std::max(1, QThread::idealThreadCount())));
  std::vector<QByteArray> out(runs);
  auto compose = [&](size_t run) {
    const size_t from = order.size() * run / runs;
    const size_t to = order.size() * (run + 1) / runs;
    JsonTextWriter w;
    w.reserve(qsizetype(to - from) * 160 + 2);
    w.beginArray();
    for (size_t k = from; k < to; ++k) writePhoto(w, photos[order[k]]);
    w.endArray();
    QByteArray text = w.take();
    out[run] = text.size() > 2 ? text.sliced(1, text.size() - 2) : QByteArray();
  };
  std::vector<std::thread> helpers;
  for (size_t run = 1; run < runs; ++run) helpers.emplace_back(compose, run);
  compose(0);
  for (std::thread& t : helpers) t.join();
  std::erase_if(out, [](const QByteArray& run) { return run.isEmpty(); });
  return out;
}

}  // namespace

std::vector<qsizetype> remotePickPhotoOrder(const QList<PpImageMarks>& photos,
                                            const std::optional<PpProjectSettings>& settings) {
  std::vector<qsizetype> order(size_t(photos.size()));
  for (qsizetype i = 0; i < photos.size(); ++i) order[size_t(i)] = i;
  if (settings && settings->randomOrder >= 1) return order;
  const bool pinned = settings && settings->recommendPinFirst > 0;
  // Each name lowered once, and indices sorted instead of whole rows: a
  // snapshot sorts thousands of photos.
  struct Key {
    bool pinned;
    QString lowered;
  };
  std::vector<Key> keys;
  keys.reserve(order.size());
  for (const PpImageMarks& p : photos) keys.push_back({pinned && p.recommended > 0, p.name.toLower()});
  std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
    const Key& x = keys[size_t(a)];
    const Key& y = keys[size_t(b)];
    if (x.pinned != y.pinned) return x.pinned;
    return FileUtil::compareLoweredFileNames(x.lowered, y.lowered) < 0;
  });
  return order;
}

qint64 pickWmRevision(const PpPickRules& r) {
  const size_t h = qHashMulti(0, r.wmEnabled, r.wmType, r.wmLayout, r.wmGridIndex, r.wmOpacity,
                              r.wmText.value_or(QString()), r.wmText.has_value(), r.wmTextColor,
                              r.wmImageFile.value_or(QString()), r.wmImageFile.has_value());
  return qint64(quint64(h) & ((quint64(1) << 53) - 1));
}

QByteArray composePickSnapshot(const PickSnapshotRows& rows, qint64 revision) {
  JsonTextWriter w;
  w.reserve(1024 + rows.photos.size() * 160);
  w.beginObject()
      .field("type", QStringLiteral("snapshot"))
      .field("projectId", rows.projectId)
      .field("projectName", rows.project ? rows.project->name : QString())
      .field("pickPhase", rows.project ? rows.project->pickPhase : 0)
      .key("settings");
  writeSettings(w, rows.settings, rows.packages);
  w.key("photos").beginArray();
  for (const QByteArray& run : photoRuns(rows.photos, remotePickPhotoOrder(rows.photos, rows.settings))) w.raw(run);
  w.endArray().field("revision", revision).endObject();
  return w.take();
}

QByteArray composePickPatch(qint64 projectId, const PpImage& photo, qint64 revision) {
  JsonTextWriter w;
  w.beginObject().field("type", QStringLiteral("patch")).field("projectId", projectId).key("photos").beginArray();
  writePhoto(w, photo);
  w.endArray().field("revision", revision).endObject();
  return w.take();
}

QByteArray composePickError(const QString& message, qint64 revision) {
  JsonTextWriter w;
  w.beginObject().field("type", QStringLiteral("error")).field("message", message).field("revision", revision).endObject();
  return w.take();
}

}  // namespace zv
