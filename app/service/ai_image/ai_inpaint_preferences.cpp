#include "service/ai_image/ai_inpaint_preferences.h"

#include "service/api/json_readers.h"
#include "storage/key_value_store.h"
#include "storage/storage_keys.h"

#include <QJsonArray>

namespace zv {

namespace {

QStringList readPromptList(const QJsonValue& v) {
  QStringList out;
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) {
    const QString text = json::anyAsText(item).trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

QString storedPreferenceWord(const char* key) {
  const QJsonValue v = appStore().read(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

AiInpaintPromptHistory AiInpaintPromptHistory::load() {
  const QJsonValue v = appStore().read(QLatin1String(storage_keys::kAiInpaintPromptHistory));
  return v.isObject() ? fromJson(v.toObject()) : AiInpaintPromptHistory();
}

AiInpaintPromptHistory AiInpaintPromptHistory::fromJson(const QJsonObject& map) {
  AiInpaintPromptHistory h;
  h.favorites_ = readPromptList(map.value(QStringLiteral("favorites")));
  h.recent_ = readPromptList(map.value(QStringLiteral("recent")));
  return h;
}

QJsonObject AiInpaintPromptHistory::toJson() const {
  return {{QStringLiteral("favorites"), QJsonArray::fromStringList(favorites_)},
          {QStringLiteral("recent"), QJsonArray::fromStringList(recent_)}};
}

void AiInpaintPromptHistory::save() const {
  appStore().write(QLatin1String(storage_keys::kAiInpaintPromptHistory), toJson());
}

QStringList AiInpaintPromptHistory::recentDisplay() const {
  QStringList out;
  for (const QString& text : recent_) {
    if (!favorites_.contains(text)) out << text;
  }
  return out;
}

void AiInpaintPromptHistory::recordUsed(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  recent_.removeOne(t);
  recent_.prepend(t);
  while (recent_.size() > kMaxRecent) recent_.removeLast();
}

void AiInpaintPromptHistory::toggleFavorite(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  if (!favorites_.removeOne(t)) favorites_.prepend(t);
}

QString gptQualityName(AiInpaintGptQuality q) {
  switch (q) {
    case AiInpaintGptQuality::low:
      return QStringLiteral("low");
    case AiInpaintGptQuality::medium:
      return QStringLiteral("medium");
    case AiInpaintGptQuality::high:
      return QStringLiteral("high");
    case AiInpaintGptQuality::auto_:
      break;
  }
  return QStringLiteral("auto");
}

std::optional<QString> gptQualityRequestValue(AiInpaintGptQuality q) {
  if (q == AiInpaintGptQuality::auto_) return std::nullopt;
  return gptQualityName(q);
}

QString gptQualityLogLabel(AiInpaintGptQuality q) {
  switch (q) {
    case AiInpaintGptQuality::low:
      return QStringLiteral("低");
    case AiInpaintGptQuality::medium:
      return QStringLiteral("中");
    case AiInpaintGptQuality::high:
      return QStringLiteral("高");
    case AiInpaintGptQuality::auto_:
      break;
  }
  return QStringLiteral("自动");
}

AiInpaintGptQuality loadAiInpaintGptQuality() {
  const QString word = storedPreferenceWord(storage_keys::kOgpAiInpaintGptQuality);
  for (AiInpaintGptQuality q : {AiInpaintGptQuality::low, AiInpaintGptQuality::medium, AiInpaintGptQuality::high}) {
    if (word == gptQualityName(q)) return q;
  }
  return AiInpaintGptQuality::auto_;
}

void saveAiInpaintGptQuality(AiInpaintGptQuality quality) {
  appStore().write(QLatin1String(storage_keys::kOgpAiInpaintGptQuality), gptQualityName(quality));
}

QString outputTierName(AiInpaintOutputTier tier) {
  switch (tier) {
    case AiInpaintOutputTier::k2:
      return QStringLiteral("k2");
    case AiInpaintOutputTier::k4:
      return QStringLiteral("k4");
    case AiInpaintOutputTier::k1:
      break;
  }
  return QStringLiteral("k1");
}

QString outputTierLabel(AiInpaintOutputTier tier) {
  switch (tier) {
    case AiInpaintOutputTier::k2:
      return QStringLiteral("2K");
    case AiInpaintOutputTier::k4:
      return QStringLiteral("4K");
    case AiInpaintOutputTier::k1:
      break;
  }
  return QStringLiteral("1K");
}

int outputTierLongSide(AiInpaintOutputTier tier) {
  switch (tier) {
    case AiInpaintOutputTier::k2:
      return 2048;
    case AiInpaintOutputTier::k4:
      return 3840;
    case AiInpaintOutputTier::k1:
      break;
  }
  return 1024;
}

AiInpaintOutputTier loadAiInpaintOutputTier() {
  const QString word = storedPreferenceWord(storage_keys::kOgpAiInpaintOutputTier);
  if (word == QLatin1String("k2")) return AiInpaintOutputTier::k2;
  if (word == QLatin1String("k4")) return AiInpaintOutputTier::k4;
  return AiInpaintOutputTier::k1;
}

void saveAiInpaintOutputTier(AiInpaintOutputTier tier) {
  appStore().write(QLatin1String(storage_keys::kOgpAiInpaintOutputTier), outputTierName(tier));
}

}  // namespace zv
