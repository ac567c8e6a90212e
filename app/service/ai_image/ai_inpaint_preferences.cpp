/*
 * Keeps the region edit's preferences in the application store: a prompt history as one JSON
 * object, and two settings as single words. A history is loaded as a copy, changed in memory by
 * recordUsed and toggleFavorite, and reaches the store only when save() is called. Each setting is
 * described by a table whose rows give its stored word and labels. Loading looks a row up by its
 * word, the other functions by its enum value.
 */
#include "service/ai_image/ai_inpaint_preferences.h"

#include "service/api/json_readers.h"
#include "storage/key_value_store.h"
#include "storage/storage_keys.h"

#include <QJsonArray>

#include <cstddef>

namespace zv {

namespace {

// Entries are trimmed as recordUsed and toggleFavorite trim their input, so the exact comparisons
// there find them again. Blank entries are dropped, and anything but an array gives an empty list.
QStringList readPromptList(const QJsonValue& v) {
  QStringList out;
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) {
    const QString text = json::anyAsText(item).trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

// Anything but a string reads as empty text, which matches no row name, so the load functions fall
// back to their default.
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

// Favourites are hidden here but stay in the recent list, so one that is removed from the
// favourites shows up again at its old place.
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
  // Removing before prepending moves a repeated text up instead of doubling it: b used on [a, b,
  // c] gives [b, a, c]. A new text on a full list pushes out the oldest.
  recent_.removeOne(t);
  recent_.prepend(t);
  while (recent_.size() > kMaxRecent) recent_.removeLast();
}

void AiInpaintPromptHistory::toggleFavorite(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  // removeOne tells whether the text was there, so one call both tests and removes. Toggling b
  // twice on [a, b] gives [a], then [b, a]: it returns at the top, not at its old place.
  if (!favorites_.removeOne(t)) favorites_.prepend(t);
}

namespace {

// What each setting is stored as and shown as; the first row also stands
// for a value outside the enum.
struct GptQualityRow {
  AiInpaintGptQuality quality;
  const char* name;
  const char* logLabel;
};
// The names are what is stored; after renaming one, a choice saved under the old word would load
// as auto.
constexpr GptQualityRow kGptQualities[] = {{AiInpaintGptQuality::auto_, "auto", "自动"},
                                           {AiInpaintGptQuality::low, "low", "低"},
                                           {AiInpaintGptQuality::medium, "medium", "中"},
                                           {AiInpaintGptQuality::high, "high", "高"}};

struct OutputTierRow {
  AiInpaintOutputTier tier;
  const char* name;
  const char* label;
  int longSide;
};
// The 4K row uses 3840, which is also the longest side aiInpaintPatchProblem accepts.
constexpr OutputTierRow kOutputTiers[] = {{AiInpaintOutputTier::k1, "k1", "1K", 1024},
                                          {AiInpaintOutputTier::k2, "k2", "2K", 2048},
                                          {AiInpaintOutputTier::k4, "k4", "4K", 3840}};

// Finds the first row whose given member equals the value. The result refers into the table
// itself, so it stays valid after the call.
template <class Row, std::size_t N, class Value, class Field>
const Row& rowWhere(const Row (&rows)[N], Value Row::*field, const Field& value) {
  for (const Row& row : rows) {
    if (row.*field == value) return row;
  }
  return rows[0];
}

}  // namespace

QString gptQualityName(AiInpaintGptQuality q) {
  return QString::fromUtf8(rowWhere(kGptQualities, &GptQualityRow::quality, q).name);
}

std::optional<QString> gptQualityRequestValue(AiInpaintGptQuality q) {
  if (q == AiInpaintGptQuality::auto_) return std::nullopt;
  return gptQualityName(q);
}

QString gptQualityLogLabel(AiInpaintGptQuality q) {
  return QString::fromUtf8(rowWhere(kGptQualities, &GptQualityRow::quality, q).logLabel);
}

AiInpaintGptQuality loadAiInpaintGptQuality() {
  const QString word = storedPreferenceWord(storage_keys::kOgpAiInpaintGptQuality);
  // rowWhere is not used for names, because == on two const char* compares addresses, not text.
  // The match is case-sensitive: "High" loads as auto.
  for (const GptQualityRow& row : kGptQualities) {
    if (word == QLatin1String(row.name)) return row.quality;
  }
  return AiInpaintGptQuality::auto_;
}

void saveAiInpaintGptQuality(AiInpaintGptQuality quality) {
  appStore().write(QLatin1String(storage_keys::kOgpAiInpaintGptQuality), gptQualityName(quality));
}

QString outputTierName(AiInpaintOutputTier tier) {
  return QString::fromUtf8(rowWhere(kOutputTiers, &OutputTierRow::tier, tier).name);
}

QString outputTierLabel(AiInpaintOutputTier tier) {
  return QString::fromUtf8(rowWhere(kOutputTiers, &OutputTierRow::tier, tier).label);
}

int outputTierLongSide(AiInpaintOutputTier tier) { return rowWhere(kOutputTiers, &OutputTierRow::tier, tier).longSide; }

AiInpaintOutputTier loadAiInpaintOutputTier() {
  const QString word = storedPreferenceWord(storage_keys::kOgpAiInpaintOutputTier);
  for (const OutputTierRow& row : kOutputTiers) {
    if (word == QLatin1String(row.name)) return row.tier;
  }
  // Reached when nothing is stored or the word is unknown, for example "4K", which is a label and
  // not the stored "k4".
  return AiInpaintOutputTier::k1;
}

void saveAiInpaintOutputTier(AiInpaintOutputTier tier) {
  appStore().write(QLatin1String(storage_keys::kOgpAiInpaintOutputTier), outputTierName(tier));
}

}  // namespace zv
