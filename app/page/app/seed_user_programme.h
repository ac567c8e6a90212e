// The rules of the seed-user programme that the shell's float button and
// title badge follow: who sees what, the programme link and the fold
// animation's layout at each moment.
#pragma once

#include "service/api/seed_enable_config.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

inline constexpr double kSeedPosterInitialHeight = 200.0 * 390.0 / 880.0;  // 88.636…
inline constexpr int kSeedFoldMs = 320;

// The float button shows for an enabled programme to anyone not a seed user
// (also without an account); the badge only for a loaded seed user.
bool seedFloatButtonVisible(const std::optional<SeedEnableConfig>& config, std::optional<qint64> isAiSeed);
bool seedBadgeVisible(std::optional<qint64> isAiSeed);

// The account id in decimal, as URL-safe Base64 without "="; empty without one.
QString seedGidQueryValue(std::optional<qint64> photogId);
// The programme page with `gid` set (replacing any), other parameters kept;
// none when the configured text is not an address.
std::optional<QUrl> seedProgrammeUrl(const QString& configuredUrl, std::optional<qint64> photogId);

// The thank-you text of the badge's card, as rich text.
QString seedThanksRichText(std::optional<qint64> seedDay);

// The float button at fold value t (0 open poster .. 1 folded tab) before
// easing; every field follows the eased value.
struct SeedFloatFrame {
  double eased = 0;
  double marginLeft = 0, marginTop = 0, marginRight = 0;
  double width = 0, height = 0;
  double leftRadius = 0;
  double posterOpacity = 1, tabOpacity = 0, closeOpacity = 1;
  bool posterTakesClicks = true, tabTakesClicks = false, closeTakesClicks = true;
};
SeedFloatFrame seedFloatFrameAt(double t, double measuredHeight);
double easeInOutCubic(double t);

}  // namespace zv
