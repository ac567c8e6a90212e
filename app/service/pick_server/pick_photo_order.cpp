/*
 * Turns photo places into the list of indices pages show. The caller builds each name's key with
 * appendPickNameKey and sorts indices with pickNameOrderBefore; pickPhotoOrder then only regroups
 * that list, or passes it over for the stored order. Views into a string of keys hold only while
 * it does not grow.
 */
#include "service/pick_server/pick_photo_order.h"

#include <QString>

#include <algorithm>
#include <numeric>

#include "utils/file_name_sort_key.h"

namespace zv {

namespace {

bool isAscii(QUtf8StringView text) {
  return std::all_of(text.begin(), text.end(), [](auto c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An empty optional is less than any number, so NULL comes first without a case of its own.
bool storedBefore(const PickPhotoPlace& x, const PickPhotoPlace& y) {
  if (x.orderNum != y.orderNum) return x.orderNum < y.orderNum;
  return x.name < y.name;
}

}  // namespace

void appendPickNameKey(QUtf8StringView name, std::string& keys) {
  // Most names are ASCII and need no QString.
  if (isAscii(name)) {
    appendAsciiFileNameSortKey(QByteArrayView(reinterpret_cast<const char*>(name.data()), name.size()), keys);
  } else {
    appendFileNameSortKey(name.toString().toLower(), keys);
  }
}

bool pickNameOrderBefore(const PickPhotoPlace& a, const PickPhotoPlace& b) {
  if (const int c = a.nameKey.compare(b.nameKey); c != 0) return c < 0;
  return storedBefore(a, b);
}

std::vector<qsizetype> pickPhotoOrder(const std::vector<PickPhotoPlace>& places,
                                      const std::vector<qsizetype>& nameOrder,
                                      const std::optional<PpProjectSettings>& settings) {
  auto at = [&places](qsizetype i) -> const PickPhotoPlace& { return places[size_t(i)]; };
  if (settings && settings->randomOrder >= 1) {
    std::vector<qsizetype> order(places.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so places equal in number and name stay in index order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return storedBefore(at(a), at(b)); });
    return order;
  }
  std::vector<qsizetype> order = nameOrder;
  if (settings && settings->recommendPinFirst > 0) {
    // Moves recommended photos ahead without reordering either group: {2, 0, 1} with only 1
    // recommended becomes {1, 2, 0}.
    std::stable_partition(order.begin(), order.end(), [&](qsizetype i) { return at(i).recommended; });
  }
  return order;
}

}  // namespace zv
