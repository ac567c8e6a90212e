#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <string>

namespace zv {

// Keys of FileUtil's natural order of file names: keys compared as bytes
// (std::string_view's order, a prefix first) stand in the order
// compareLoweredFileNames gives their names, so a sort of thousands of
// names reads each digit run once instead of on every comparison, and
// compares with memcmp. Digit runs must be shorter than 2^32 digits.

// Appends the key of a name already lowered (QString::toLower).
void appendFileNameSortKey(QStringView lowered, std::string& keys);
// Appends the key of an ASCII name, lowered on the way: the key of its
// QString::toLower().
void appendAsciiFileNameSortKey(QByteArrayView ascii, std::string& keys);

}  // namespace zv
