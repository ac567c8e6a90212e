/*
 * Works on a copy, so the caller's dictionary keeps its entry; inserting under an existing key
 * replaces that colour.
 */
#include "utils/fluent_resource_dictionary_patch.h"

namespace zv {

ColorResourceDictionary resourceDictionaryWithControlStrongStrokeDefault(const ColorResourceDictionary& dictionary) {
  ColorResourceDictionary patched = dictionary;
  patched.insert(QString::fromLatin1(kControlStrongStrokeColorDefault), QColor(0, 0, 0, 0));
  return patched;
}

}  // namespace zv
