#include "utils/file_name_sort_key.h"

namespace zv {

namespace {

template <typename Unit>
bool isDigit(Unit c) {
  return c >= Unit('0') && c <= Unit('9');
}

// Each UTF-16 unit as two bytes, high first, so that bytes order as units.
char* putUnit(char16_t unit, char* out) {
  out[0] = char(unit >> 8);
  out[1] = char(unit & 0xFF);
  return out + 2;
}

char* putCount(qsizetype n, char* out) {
  out = putUnit(char16_t(quint32(n) >> 16), out);
  return putUnit(char16_t(quint32(n) & 0xFFFF), out);
}

// A run of digits sorts between '/' and ':' as in the comparison: as '0',
// its value's digit count, those digits, then its whole length, so by
// value and the shorter first when values tie. No other unit is a digit,
// so no part's key is the start of a different part's key. A unit of the
// name gives at most six of the key (a lone digit), twelve bytes.
template <typename Unit, typename Lower>
void appendKey(const Unit* name, qsizetype size, Lower lower, std::string& keys) {
  const size_t start = keys.size();
  keys.resize(start + 12 * size_t(size));
  char* out = keys.data() + start;
  qsizetype i = 0;
  while (i < size) {
    if (!isDigit(name[i])) {
      out = putUnit(lower(name[i]), out);
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < size && isDigit(name[end])) ++end;
    qsizetype first = i;
    while (first + 1 < end && name[first] == Unit('0')) ++first;
    out = putUnit(u'0', out);
    out = putCount(end - first, out);
    for (qsizetype k = first; k < end; ++k) out = putUnit(char16_t(name[k]), out);
    out = putCount(end - i, out);
    i = end;
  }
  keys.resize(size_t(out - keys.data()));
}

}  // namespace

void appendFileNameSortKey(QStringView lowered, std::string& keys) {
  appendKey(lowered.utf16(), lowered.size(), [](char16_t c) { return c; }, keys);
}

void appendAsciiFileNameSortKey(QByteArrayView ascii, std::string& keys) {
  appendKey(ascii.data(), ascii.size(),
            [](char c) { return char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c)); },
            keys);
}

}  // namespace zv
