/*
 * Decides who sees the float button and the badge, builds the programme link and thank-you text,
 * and computes the fold layout. The functions keep no state, so the same arguments give the same
 * result. The link takes its account value from seedGidQueryValue, and the layout runs its time
 * through easeInOutCubic first.
 */
#include "page/app/seed_user_programme.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

bool seedFloatButtonVisible(const std::optional<SeedEnableConfig>& config, std::optional<qint64> isAiSeed) {
  return config && config->enabled() && (!isAiSeed || *isAiSeed != 1);
}

bool seedBadgeVisible(std::optional<qint64> isAiSeed) { return isAiSeed && *isAiSeed == 1; }

QString seedGidQueryValue(std::optional<qint64> photogId) {
  if (!photogId) return {};
  return QString::fromLatin1(QByteArray::number(*photogId).toBase64(QByteArray::Base64UrlEncoding |
                                                                     QByteArray::OmitTrailingEquals));
}

std::optional<QUrl> seedProgrammeUrl(const QString& configuredUrl, std::optional<qint64> photogId) {
  QUrl url(configuredUrl, QUrl::StrictMode);
  // Strict parsing still accepts relative text such as "join", so a scheme and a host are required
  // as well.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("gid"));
  query.addQueryItem(QStringLiteral("gid"), seedGidQueryValue(photogId));
  url.setQuery(query);
  return url;
}

QString seedThanksRichText(std::optional<qint64> seedDay) {
  if (!seedDay || *seedDay < 1) return QStringLiteral("感谢您的一路陪伴与支持！");
  return QStringLiteral("今天是您成为种子的第 <span style='color:#00E64B;font-weight:600'>%1</span> "
                        "天，感谢您的一路陪伴与支持！")
      .arg(*seedDay);
}

double easeInOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

SeedFloatFrame seedFloatFrameAt(double t, double measuredHeight) {
  SeedFloatFrame f;
  const double e = easeInOutCubic(t);
  f.eased = e;
  f.marginLeft = lerp(8, 0, e);
  f.marginTop = lerp(8, 0, e);
  f.marginRight = lerp(20, 0, e);
  f.width = lerp(200, 34, e);
  f.height = lerp(measuredHeight, 118, e);
  f.leftRadius = lerp(0, 8, e);
  // The fades overlap: at e = 0.5 the poster is at 0.425, the tab at about 0.23 and the close mark
  // at 0.2.
  f.posterOpacity = std::clamp(1 - 1.15 * e, 0.0, 1.0);
  f.tabOpacity = std::clamp((e - 0.35) / 0.65, 0.0, 1.0);
  f.closeOpacity = std::clamp(1 - 1.6 * e, 0.0, 1.0);
  // Between 0.35 and 0.65 neither poster nor tab takes clicks, so a click in mid-fold cannot
  // trigger the wrong one.
  f.posterTakesClicks = e < 0.35;
  f.tabTakesClicks = e > 0.65;
  f.closeTakesClicks = e <= 0.25;
  return f;
}

}  // namespace zv
