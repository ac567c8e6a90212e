#pragma once

#include <QUtf8StringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/pick_photo/pp_pick_settings.h"

namespace zv {

// What a photo's place among the others depends on.
struct PickPhotoPlace {
  bool recommended = false;  // recommended > 0
  std::string_view nameKey;  // of appendPickNameKey
  std::optional<qint64> orderNum;
  std::string_view name;  // the stored bytes
};

// Appends the file-name order key of a stored name (decoded as
// QString::fromUtf8 decodes it).
void appendPickNameKey(QUtf8StringView name, std::string& keys);

// File-name order, then the stored order (order_num, NULL first, then the
// name's bytes, as SQL sorts them).
bool pickNameOrderBefore(const PickPhotoPlace& a, const PickPhotoPlace& b);

// The indices of `places` in the order pages show the photos: recommended
// ones first when pinned, each group in `nameOrder` (the indices sorted by
// pickNameOrderBefore, equal ones by index); a random order keeps the
// stored order, equal ones by index.
std::vector<qsizetype> pickPhotoOrder(const std::vector<PickPhotoPlace>& places,
                                      const std::vector<qsizetype>& nameOrder,
                                      const std::optional<PpProjectSettings>& settings);

}  // namespace zv
