// The stored preferences of the AI region edit: the instructions typed
// (favourites and the ten most recent), the GPT Image quality and the Nano
// Banana output tier. Reads never fail on bad data; all need the open
// application storage (its error otherwise).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

class AiInpaintPromptHistory {
 public:
  static constexpr int kMaxRecent = 10;

  static AiInpaintPromptHistory load();
  static AiInpaintPromptHistory fromJson(const QJsonObject& map);
  QJsonObject toJson() const;
  void save() const;

  const QStringList& favorites() const { return favorites_; }
  const QStringList& recent() const { return recent_; }
  // The recent instructions that are not favourites.
  QStringList recentDisplay() const;
  // To the top of the recent list, without duplicates, ten kept.
  void recordUsed(const QString& text);
  // Removes a favourite, or adds it at the top.
  void toggleFavorite(const QString& text);

 private:
  QStringList favorites_;
  QStringList recent_;
};

enum class AiInpaintGptQuality { auto_, low, medium, high };
enum class AiInpaintOutputTier { k1, k2, k4 };

AiInpaintGptQuality loadAiInpaintGptQuality();
void saveAiInpaintGptQuality(AiInpaintGptQuality quality);
// The stored word ("auto", "low", …); the request value (none for auto);
// the label of the log ("自动", "低", "中", "高").
QString gptQualityName(AiInpaintGptQuality quality);
std::optional<QString> gptQualityRequestValue(AiInpaintGptQuality quality);
QString gptQualityLogLabel(AiInpaintGptQuality quality);

AiInpaintOutputTier loadAiInpaintOutputTier();
void saveAiInpaintOutputTier(AiInpaintOutputTier tier);
// "k1", "k2", "k4"; "1K", "2K", "4K"; 1024, 2048, 3840.
QString outputTierName(AiInpaintOutputTier tier);
QString outputTierLabel(AiInpaintOutputTier tier);
int outputTierLongSide(AiInpaintOutputTier tier);

}  // namespace zv
