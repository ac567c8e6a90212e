// Small reference pictures under tests/golden/<folder>: an image is compared
// with its reference under a per-channel fuzz and a budget of differing
// pixels; on a mismatch both are written into the build's test folder.
// ZV_GOLDEN_RECORD=1 writes the references instead (look at them before
// committing).
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zv::testing_support {

// Pixels differing by more than [fuzz] in any channel; every pixel counts
// when the sizes differ.
inline int goldenDifferingPixels(const QImage& expected, const QImage& actual, int fuzz) {
  if (expected.size() != actual.size()) return std::max(expected.width() * expected.height(), 1);
  const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
  const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qRed(ra[x]) - qRed(rb[x])) > fuzz || std::abs(qGreen(ra[x]) - qGreen(rb[x])) > fuzz ||
          std::abs(qBlue(ra[x]) - qBlue(rb[x])) > fuzz || std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) > fuzz)
        ++differing;
    }
  }
  return differing;
}

// Fails the test when more than [budget] pixels differ from the reference.
inline void expectMatchesGolden(const QImage& actual, const QString& folder, const QString& name, int fuzz = 2,
                                int budget = 0) {
  const QString reference = QStringLiteral(ZV_SOURCE_DIR "/tests/golden/") + folder + QLatin1Char('/') + name;
  if (std::getenv("ZV_GOLDEN_RECORD")) {
    QDir().mkpath(QStringLiteral(ZV_SOURCE_DIR "/tests/golden/") + folder);
    ASSERT_TRUE(actual.save(reference)) << reference.toStdString();
    return;
  }
  const QImage expected(reference);
  ASSERT_FALSE(expected.isNull()) << "missing reference " << reference.toStdString();
  const int differing = goldenDifferingPixels(expected, actual, fuzz);
  if (differing <= budget) return;
  const QString out = QStringLiteral(ZV_TEST_TMP_DIR "/golden/") + folder;
  QDir().mkpath(out);
  actual.save(out + QLatin1Char('/') + name);
  expected.save(out + QStringLiteral("/expected_") + name);
  ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels differ (budget " << budget
                << "); actual written to " << out.toStdString();
}

}  // namespace zv::testing_support
