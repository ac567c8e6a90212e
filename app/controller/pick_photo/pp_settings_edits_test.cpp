// The pick settings forms' rules that need no screen: tags, the tag
// input's cut, the text colour, the shown opacity and grid cell, the
// package refusals, the package form's reading and the preset manager's
// selection after a reload; and the custom watermark PNG's checks.
#include "controller/pick_photo/pp_settings_edits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include "controller/pick_photo/pp_watermark_png_import.h"

namespace zv {
namespace {

TEST(PpSettingsEdits, TagInputTrimsCutsToFourAndRefusesBlankText) {
  struct Case {
    QString typed;
    std::optional<QString> accepted;
  };
  const Case cases[] = {
      {QStringLiteral("  精修  "), QStringLiteral("精修")},
      {QStringLiteral("abcdefgh"), QStringLiteral("abcd")},
      {QStringLiteral("一二三四五"), QStringLiteral("一二三四")},
      {QStringLiteral("   "), std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("a,b"), QStringLiteral("a,b")},
  };
  for (const Case& c : cases) EXPECT_EQ(ppAcceptedLocalTag(c.typed), c.accepted) << c.typed.toStdString();
}

TEST(PpSettingsEdits, StoredTagsAddAndRemoveByTheRulesOfTheChips) {
  struct Case {
    std::optional<QString> stored;
    QString added;
    QString afterAdd;
  };
  const Case adds[] = {
      {std::nullopt, QStringLiteral("甲"), QStringLiteral("甲")},
      {QString(), QStringLiteral("甲"), QStringLiteral("甲")},
      {QStringLiteral("甲"), QStringLiteral("甲"), QStringLiteral("甲,甲")},
      {QStringLiteral("甲,乙"), QStringLiteral("a,b"), QStringLiteral("甲,乙,a,b")},
  };
  for (const Case& c : adds) EXPECT_EQ(ppTagsWithAdded(c.stored, c.added), c.afterAdd) << c.added.toStdString();
  // A comma typed in a tag makes two chips from then on; blank pieces show none.
  EXPECT_EQ(ppOfferedTags(QStringLiteral("甲,乙,a,b")), (QStringList{"甲", "乙", "a", "b"}));
  EXPECT_EQ(ppOfferedTags(QStringLiteral(",甲, ,")), QStringList{"甲"});
  EXPECT_TRUE(ppOfferedTags(QString()).isEmpty());
  EXPECT_TRUE(ppOfferedTags(std::nullopt).isEmpty());
  // The first equal piece goes; the last one leaves empty text.
  EXPECT_EQ(ppTagsWithRemoved(QStringLiteral("甲,乙,甲"), QStringLiteral("甲")), QStringLiteral("乙,甲"));
  EXPECT_EQ(ppTagsWithRemoved(QStringLiteral("甲"), QStringLiteral("甲")), QString());
  EXPECT_EQ(ppTagsWithRemoved(QStringLiteral("甲"), QStringLiteral("乙")), QStringLiteral("甲"));
}

TEST(PpSettingsEdits, ColourOpacityAndGridAsStoredAndShown) {
  EXPECT_EQ(ppWatermarkArgb(QColor(255, 255, 255)), 4294967295LL);
  QColor halfRed(255, 0, 0);
  halfRed.setAlphaF(0.5f);
  const qint64 argb = ppWatermarkArgb(halfRed);
  EXPECT_EQ((argb >> 24) & 0xFF, 128);
  EXPECT_EQ((argb >> 16) & 0xFF, 255);
  EXPECT_EQ(argb & 0xFFFF, 0);
  const std::pair<int, int> opacity[] = {{150, 100}, {100, 100}, {30, 30}, {0, 0}, {-5, 0}};
  for (auto [stored, shown] : opacity) EXPECT_EQ(ppShownOpacity(stored), shown) << stored;
  const std::pair<int, int> grid[] = {{12, 8}, {9, 8}, {8, 8}, {4, 4}, {-1, 0}};
  for (auto [stored, shown] : grid) EXPECT_EQ(ppShownGridIndex(stored), shown) << stored;
}

PpUpsellPackageFields ppTestPackage(qint64 id, bool required) {
  PpUpsellPackageFields p;
  p.id = id;
  p.isRequired = required ? 1 : 0;
  return p;
}

TEST(PpSettingsEdits, RequiredPackagesUnderSingleAndMultipleChoice) {
  const QString single = QStringLiteral("不支持多选时仅可设一个必选套餐");
  const QList<PpUpsellPackageFields> oneRequired{ppTestPackage(1, true), ppTestPackage(2, false)};
  const QList<PpUpsellPackageFields> twoRequired{ppTestPackage(1, true), ppTestPackage(2, true)};
  // Marking a second one is refused under single choice, never under multiple.
  EXPECT_EQ(ppRequiredToggleRefusal(oneRequired, 2, 0), single);
  EXPECT_EQ(ppRequiredToggleRefusal(oneRequired, 2, 1), std::nullopt);
  // Removing a mark is always allowed; the one required package may stay.
  EXPECT_EQ(ppRequiredToggleRefusal(oneRequired, 1, 0), std::nullopt);
  EXPECT_EQ(ppRequiredToggleRefusal(twoRequired, 1, 0), std::nullopt);
  EXPECT_EQ(ppAllowMultiOffRefusal(twoRequired), QStringLiteral("存在多个必选套餐时，不可关闭套餐多选"));
  EXPECT_EQ(ppAllowMultiOffRefusal(oneRequired), std::nullopt);
  // The form: editing the one required package saves, a new required one does not.
  EXPECT_EQ(ppRequiredSaveRefusal(oneRequired, 1, true, 0), std::nullopt);
  EXPECT_EQ(ppRequiredSaveRefusal(oneRequired, 0, true, 0), single);
  EXPECT_EQ(ppRequiredSaveRefusal(oneRequired, 0, false, 0), std::nullopt);
  EXPECT_EQ(ppRequiredSaveRefusal(twoRequired, 0, true, 1), std::nullopt);
}

TEST(PpSettingsEdits, PackageFormReadsBlankCountAndPricesAndRefusesBadInput) {
  struct Case {
    PpPackageFormText text;
    std::variant<PpPackageFormValues, QString> read;
  };
  const Case cases[] = {
      {{QStringLiteral("  满5赠1 "), {}, {}, {}}, PpPackageFormValues{QStringLiteral("满5赠1"), 0, 0, std::nullopt}},
      {{QStringLiteral("套餐"), QStringLiteral("12"), QStringLiteral("19.99"), QStringLiteral("29")},
       PpPackageFormValues{QStringLiteral("套餐"), 12, 1999, 2900}},
      {{QStringLiteral("套餐"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0")},
       PpPackageFormValues{QStringLiteral("套餐"), 3, 0, 0}},
      {{QStringLiteral("   "), QStringLiteral("3"), QStringLiteral("1"), {}}, QStringLiteral("请填写套餐名称")},
      {{QStringLiteral("套餐"), QStringLiteral("x"), {}, {}}, QStringLiteral("照片张数无效")},
      {{QStringLiteral("套餐"), QStringLiteral("-2"), {}, {}}, QStringLiteral("照片张数无效")},
      {{QStringLiteral("套餐"), {}, QStringLiteral("-1"), {}}, QStringLiteral("套餐价格无效")},
      {{QStringLiteral("套餐"), {}, QStringLiteral("abc"), {}}, QStringLiteral("套餐价格无效")},
  };
  for (const Case& c : cases) EXPECT_EQ(ppReadPackageForm(c.text), c.read) << c.text.name.toStdString();
  // Boxes filled from stored values are empty below 1 (cent).
  EXPECT_EQ(ppCountText(0), QString());
  EXPECT_EQ(ppCountText(5), QStringLiteral("5"));
  EXPECT_EQ(ppYuanText(0), QString());
  EXPECT_EQ(ppYuanText(std::nullopt), QString());
  EXPECT_EQ(ppYuanText(1250), QStringLiteral("12.5"));
}

TEST(PpSettingsEdits, PresetSelectionAfterAReload) {
  const QList<PpPresetRow> rows{{3, true}, {1, false}, {2, false}};
  EXPECT_EQ(ppPresetSelectionAfterReload(rows, 2), 2);                   // kept
  EXPECT_EQ(ppPresetSelectionAfterReload(rows, 9), 3);                   // gone: the default
  EXPECT_EQ(ppPresetSelectionAfterReload(rows, std::nullopt), 3);
  EXPECT_EQ(ppPresetSelectionAfterReload({{5, false}, {4, false}}, std::nullopt), 4);  // no flag: lowest id
  EXPECT_EQ(ppPresetSelectionAfterReload({}, 3), std::nullopt);
}

quint32 ppTestCrc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG file of exactly [bytes] bytes: a small image with a padding chunk
// readers skip.
QString ppWritePngOfSize(const QString& path, qint64 bytes) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 0, 128));
  image.save(path, "PNG");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray data = f.readAll();
  f.close();
  const QByteArray iend = data.right(12);
  data.chop(12);
  const qint64 pad = bytes - data.size() - 12 - 12;
  EXPECT_GE(pad, 0);
  QByteArray chunk;
  const quint32 len = quint32(pad);
  chunk.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
  QByteArray body("zzPd");
  body.append(QByteArray(pad, '\0'));
  const quint32 crc = ppTestCrc32(body);
  chunk.append(body);
  chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  data.append(chunk).append(iend);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
  f.close();
  EXPECT_EQ(QFileInfo(path).size(), bytes);
  return path;
}

TEST(PpWatermarkPng, SizeLimitDecodeCheckReplacementAndAFolderThatCannotBeWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("wm/deep"));
  const QString atLimit = ppWritePngOfSize(dir.filePath(QStringLiteral("a.png")), 204800);
  const QString over = ppWritePngOfSize(dir.filePath(QStringLiteral("b.png")), 204801);
  ASSERT_FALSE(QImage(atLimit).isNull());

  const PpWatermarkPngImport taken = ppImportWatermarkPngNow(atLimit, folder);
  EXPECT_FALSE(taken.refusal);
  EXPECT_FALSE(taken.failure);
  EXPECT_EQ(taken.copiedPath, QDir(folder).filePath(QStringLiteral("wm_custom.png")));
  EXPECT_EQ(QFileInfo(taken.copiedPath).size(), 204800);

  EXPECT_EQ(ppImportWatermarkPngNow(over, folder).refusal, QStringLiteral("PNG 大小不能超过 200KB"));
  // A JPEG named .png does not get in, and the older image stays.
  const QString fake = dir.filePath(QStringLiteral("c.png"));
  QImage(8, 8, QImage::Format_RGB32).save(fake, "JPG");
  EXPECT_EQ(ppImportWatermarkPngNow(fake, folder).refusal, QStringLiteral("不是有效的 PNG 图片"));
  EXPECT_EQ(QFileInfo(taken.copiedPath).size(), 204800);

  // A second image replaces the first.
  QImage small(4, 4, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  const QString second = dir.filePath(QStringLiteral("d.png"));
  ASSERT_TRUE(small.save(second, "PNG"));
  EXPECT_EQ(ppImportWatermarkPngNow(second, folder).copiedPath, taken.copiedPath);
  EXPECT_EQ(QImage(taken.copiedPath).size(), QSize(4, 4));

  // A copy that cannot be written whole (files held to 4 KB, also for
  // root) fails and leaves the image before it in place.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit held = before;
  held.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &held), 0);
  const PpWatermarkPngImport cut = ppImportWatermarkPngNow(atLimit, folder);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(cut.failure, QStringLiteral("无法复制水印图片到：") + folder);
  EXPECT_EQ(QImage(taken.copiedPath).size(), QSize(4, 4)) << "the earlier image is still whole";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("wm_custom.png")}) << "no temporary file left";

  // A folder that cannot be made (a read-only file system, also for root)
  // fails in Chinese and names the folder; nothing of the error's own text.
  const QString readOnly = QStringLiteral("/proc/zv_watermark/wm");
  const PpWatermarkPngImport refused = ppImportWatermarkPngNow(second, readOnly);
  ASSERT_TRUE(refused.failure.has_value());
  EXPECT_EQ(*refused.failure, QStringLiteral("无法创建水印文件夹：") + readOnly);
  EXPECT_FALSE(refused.refusal.has_value());
}

}  // namespace
}  // namespace zv
