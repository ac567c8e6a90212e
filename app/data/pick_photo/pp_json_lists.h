#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// The JSON lists kept in text columns of the pick tables. Reading never
// fails: a broken list reads as empty.

// Ascending ids as a JSON array without spaces ({12, 3, 7} gives
// "[3,7,12]"); none (NULL) for an empty set.
std::optional<QString> ppEncodeIdList(const QSet<qint64>& ids);
// The ids of a JSON array of numbers, each truncated to an integer; empty
// for none, an empty text, a parse failure, anything but an array, or an
// array with an element that is not a number.
QSet<qint64> ppDecodeIdList(const std::optional<QString>& text);

// The services of a package as a JSON array of texts; none for no service.
std::optional<QString> ppEncodeServices(const QStringList& services);
// One text per element of a JSON array (numbers, booleans and nested values
// in their text form); empty for anything but an array.
QStringList ppDecodeServices(const std::optional<QString>& text);

}  // namespace zv
