// Installed system fonts for the transparent roster: the family list, asked
// of the engine once per process, and the bytes of a family registered with
// the text engine once per family and weight step.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "utils/gpr_roster_transparent_export.h"

namespace zv {

class GprSystemFontLoader {
 public:
  // Where the bytes and the list come from; none: the engine.
  using BytesSource = std::function<QFuture<std::optional<QByteArray>>(const QString& family, quint32 weight)>;
  using FamiliesSource = std::function<QFuture<QStringList>()>;
  static void setSourcesForTesting(BytesSource bytes, FamiliesSource families);
  // Forgets loaded keys and the cached list (tests only).
  static void resetForTesting();

  // False for a blank family and the interface family "MiSans".
  static bool needsDynamicLoad(const QString& family);
  // Clamped to 100..900, nearest hundred.
  static int weightStep(double weight);
  // "family:step", the family trimmed.
  static QString cacheKey(const QString& family, double weight);

  // Fails with "无法加载字体：" + family when the system has no such font; a
  // failed key is not remembered. Loads of one key share one request.
  // Event loop only.
  static QFuture<void> ensureLoaded(const QString& family, int weight);

  // The installed families; a failed request is not kept.
  static QFuture<QStringList> listFamilies();
};

// The style's resolved family at fontWeight rounded to an integer.
QFuture<void> gprEnsureExportFontLoaded(const GprTransparentRosterStyle& style);

// Loads the font on the event loop, then draws and encodes on a worker.
QFuture<QByteArray> gprBuildTransparentRosterGridPng(std::vector<GprRosterOutputFace> faces,
                                                     GprTransparentRosterStyle style);

}  // namespace zv
