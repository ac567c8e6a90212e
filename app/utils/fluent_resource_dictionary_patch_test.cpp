/*
 * Patches a three-colour theme and checks that the stroke turns transparent while the entry count,
 * the other two colours and the source dictionary stay as they were.
 */
#include "utils/fluent_resource_dictionary_patch.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ResourceDictionaryPatch, OnlyTheStrongStrokeBecomesTransparent) {
  const ColorResourceDictionary theme{{QStringLiteral("controlStrongStrokeColorDefault"), QColor(255, 255, 255, 139)},
                                      {QStringLiteral("controlFillColorDefault"), QColor(255, 255, 255, 15)},
                                      {QStringLiteral("textFillColorPrimary"), QColor(Qt::white)}};
  const ColorResourceDictionary patched = resourceDictionaryWithControlStrongStrokeDefault(theme);
  // Equal sizes show that the stroke was replaced under its existing key: a differently spelled
  // key would have added a fourth entry.
  EXPECT_EQ(patched.size(), theme.size());
  EXPECT_EQ(patched.value(QStringLiteral("controlStrongStrokeColorDefault")).alpha(), 0);
  EXPECT_EQ(patched.value(QStringLiteral("controlFillColorDefault")), QColor(255, 255, 255, 15));
  EXPECT_EQ(patched.value(QStringLiteral("textFillColorPrimary")), QColor(Qt::white));
  // The theme's own dictionary is left as it was.
  EXPECT_EQ(theme.value(QStringLiteral("controlStrongStrokeColorDefault")).alpha(), 139);
}

}  // namespace
}  // namespace zv
