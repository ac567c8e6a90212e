#include "service/pick_server/pick_thumb_memo.h"

#include "service/pick_server/pick_remote_token_validity.h"
#include "service/pick_server/pick_row_changes.h"
#include "service/pick_server/pick_server_service.h"

namespace zv {

PickThumbMemo::Lookup PickThumbMemo::find(qint64 projectId, qint64 imageId, const QString& token, qint64 nowMs) {
  auto p = projects_.find(projectId);
  if (p == projects_.end()) return {};
  if (changes_->projectChangedSince(projectId, p->stamp)) {
    // Every photo kept was read before the change as well. The project
    // stays, to keep a refusal once its link is found revoked.
    p->photos.clear();
    return {};
  }
  if (!holds(p->checkedAtMs, p->rereadSinceMs, nowMs)) return {};
  if (!p->token || !PickServerService::sameToken(*p->token, token) ||
      PickRemoteTokenValidity::isExpired(p->expiresAtMs, nowMs)) {
    return {Verdict::kRefused, nullptr};
  }
  auto kept = p->photos.find(imageId);
  if (kept == p->photos.end()) return {};
  if (changes_->projectChangedSince(projectId, kept->stamp) || changes_->imageChangedSince(imageId, kept->stamp)) {
    p->photos.erase(kept);
    return {};
  }
  if (!holds(kept->checkedAtMs, kept->rereadSinceMs, nowMs)) return {};
  return {Verdict::kCached, &kept->photo};
}

bool PickThumbMemo::holds(qint64 checkedAtMs, qint64& rereadSinceMs, qint64 nowMs) {
  const auto within = [nowMs](qint64 since) { return nowMs >= since && nowMs - since < kRecheckMs; };
  if (within(checkedAtMs)) return true;
  // Being read again: unless that never ended.
  if (rereadSinceMs != kNotRereading && within(rereadSinceMs)) return true;
  rereadSinceMs = nowMs;
  return false;
}

void PickThumbMemo::rememberToken(qint64 projectId, quint64 stamp, qint64 nowMs,
                                  const std::optional<PpRemoteTokenRow>& current) {
  const bool holds = current && current->token && !current->token->isEmpty();
  // A refusal is kept only for a project a guest reached with a token
  // before: the ids a stranger makes up would otherwise fill the memory.
  if (!holds && !projects_.contains(projectId)) return;
  Project& p = projects_[projectId];
  // A slower answer read before the one kept says nothing newer.
  if (stamp < p.stamp) return;
  p.stamp = stamp;
  p.checkedAtMs = nowMs;
  p.rereadSinceMs = kNotRereading;
  p.token = holds ? current->token : std::nullopt;
  p.expiresAtMs = current ? current->expiresAtMs : std::nullopt;
}

void PickThumbMemo::rememberPhoto(qint64 projectId, qint64 imageId, quint64 stamp, qint64 checkedAtMs, Photo photo) {
  auto p = projects_.find(projectId);
  if (p == projects_.end()) return;
  if (p->photos.size() >= kMaxPhotos && !p->photos.contains(imageId)) p->photos.clear();
  KeptPhoto& kept = p->photos[imageId];
  if (stamp < kept.stamp) return;
  kept = KeptPhoto{stamp, checkedAtMs, kNotRereading, std::move(photo)};
}

void PickThumbMemo::forgetPhoto(qint64 projectId, qint64 imageId) {
  auto p = projects_.find(projectId);
  if (p != projects_.end()) p->photos.remove(imageId);
}

}  // namespace zv
