/*
 * Turns rows already read into the JSON text of three messages: snapshot, patch and error. For a
 * snapshot the photo store is finished first, then the project, the settings and the photo objects
 * go through one JsonTextWriter. The store holds each photo's object as ready text, so the
 * snapshot just picks their order and splices them in. The patch writes its single photo directly.
 */
#include "service/pick_server/pick_snapshot.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "data/pick_photo/pp_json_lists.h"
#include "service/pick_server/pick_photo_json.h"
#include "service/pick_server/pick_photo_order.h"
#include "utils/json_text_writer.h"

namespace zv {

namespace {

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

// The packages are written even when the project has no settings row, as an empty array if there
// are none. The other keys are then left out altogether, not written as null.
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
    // Sorted so that the same selection gives the same text, whatever order the decoded ids come
    // in.
    QList<qint64> ids = ppDecodeIdList(s->selectedUpsellPackageIds).values();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) w.value(id);
    w.endArray();
  }
  w.endObject();
}

}  // namespace

qint64 pickWmRevision(const PpPickRules& r) {
  // An optional text goes in twice, as its value and as whether it is set, so that an unset text
  // and an empty one are told apart.
  const size_t h = qHashMulti(0, r.wmEnabled, r.wmType, r.wmLayout, r.wmGridIndex, r.wmOpacity,
                              r.wmText.value_or(QString()), r.wmText.has_value(), r.wmTextColor,
                              r.wmImageFile.value_or(QString()), r.wmImageFile.has_value());
  // Keeps the low 53 bits, so the result is never negative: a hash of 2^53 + 5 becomes 5.
  return qint64(quint64(h) & ((quint64(1) << 53) - 1));
}

QByteArray composePickSnapshot(PickSnapshotRows rows, qint64 revision) {
  PickSnapshotPhotos& photos = rows.photos;
  // Must come first: the sizes, places and name order read below are filled in by it.
  photos.finish();
  JsonTextWriter w;
  // One byte a photo allows for the commas: 3 photos of 150 bytes reserve 4096 + 450 + 3 = 4549.
  w.reserve(4096 + photos.objectBytes() + photos.size());
  w.beginObject()
      .field("type", QStringLiteral("snapshot"))
      .field("projectId", rows.projectId)
      .field("projectName", rows.project ? rows.project->name : QString())
      .field("pickPhase", rows.project ? rows.project->pickPhase : 0)
      .key("settings");
  writeSettings(w, rows.settings, rows.packages);
  w.key("photos").beginArray();
  // The order yields indices by the order added, which is what object() takes.
  for (qsizetype i : pickPhotoOrder(photos.places(), photos.nameOrder(), rows.settings)) w.raw(photos.object(i));
  w.endArray().field("revision", revision).endObject();
  return w.take();
}

QByteArray composePickPatch(qint64 projectId, const PpImage& photo, qint64 revision) {
  JsonTextWriter w;
  w.beginObject().field("type", QStringLiteral("patch")).field("projectId", projectId).key("photos").beginArray();
  writePickPhoto(w, photo);
  w.endArray().field("revision", revision).endObject();
  return w.take();
}

QByteArray composePickError(const QString& message, qint64 revision) {
  JsonTextWriter w;
  w.beginObject().field("type", QStringLiteral("error")).field("message", message).field("revision", revision).endObject();
  return w.take();
}

}  // namespace zv
