/*
 * Checks the extension rule with a table of path, filter and expected result, then the filter
 * parsing by itself. The rows cover dots in names and folders, both kinds of slash, and filters
 * that offer nothing.
 */
#include "utils/save_file_name.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SaveFileName, TheChosenTypesExtensionIsAddedWhenTheNameHasNone) {
  struct Case {
    const char* path;
    const char* filter;
    const char* saved;
  } cases[] = {
      {"/out/合影名单", "PNG (*.png)", "/out/合影名单.png"},
      {"/out/合影名单.png", "PNG (*.png)", "/out/合影名单.png"},
      {"/out/合影名单.PNG", "PNG (*.png)", "/out/合影名单.PNG"},
      {"/out/2024.06.01 毕业照", "PNG (*.png)", "/out/2024.06.01 毕业照.png"},
      {"/out/名单.jpeg", "PNG (*.png)", "/out/名单.jpeg.png"},
      {"/out/名单.", "PNG (*.png)", "/out/名单.png"},
      {"/out/.png", "PNG (*.png)", "/out/.png.png"},
      {"/out.d/座次表", "Excel 表格 (*.xlsx)", "/out.d/座次表.xlsx"},
      {"C:\\out.d\\座次表", "Excel 表格 (*.xlsx)", "C:\\out.d\\座次表.xlsx"},
      {"/out/a.jpeg", "照片 (*.jpg *.jpeg)", "/out/a.jpeg"},
      {"/out/a", "照片 (*.jpg *.jpeg)", "/out/a.jpg"},
      {"/out/pick (2)", "文本文件 (*.txt)", "/out/pick (2).txt"},
      {"/out/a", "所有文件 (*)", "/out/a"},
      {"/out/a", "*.pdf", "/out/a.pdf"},
      {"", "PNG (*.png)", ""},
  };
  // The outcome depends on the filter: "名单.jpeg" gains ".png" under the PNG filter, while "a.jpeg"
  // stays as it is where *.jpeg is offered second.
  for (const Case& c : cases) {
    EXPECT_EQ(savePathWithFilterExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.filter)), QString::fromUtf8(c.saved))
        << c.path << " with " << c.filter;
  }
  // The double space yields no empty entry, and the extensions keep their order and case.
  EXPECT_EQ(saveFilterExtensions(QStringLiteral("照片 (*.jpg *.JPEG  *.png)")),
            (QStringList{QStringLiteral("jpg"), QStringLiteral("JPEG"), QStringLiteral("png")}));
}

}  // namespace
}  // namespace zv
