/*
 * Loads installed fonts into Qt's font database and keeps what it learned in one process-wide
 * state. ensureLoaded() answers from the loaded keys, then from a request still pending, and asks
 * the source last. Answers come back on the application object's thread; the state has no lock, so
 * callers must be on that thread too. listFamilies() keeps a successful list for later calls. The
 * two free functions put a style's font load ahead of its drawing.
 */
#include "service/fonts/gpr_system_font_loader.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>

#include "service/native/system_operations.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

struct GprFontLoaderState {
  GprSystemFontLoader::BytesSource bytes;
  GprSystemFontLoader::FamiliesSource families;
  QSet<QString> loadedKeys;
  QHash<QString, QFuture<void>> pending;
  // Unset means no list has arrived yet, which an empty list could not tell.
  std::optional<QStringList> familyList;
};

GprFontLoaderState& gprFontLoaderState() {
  static GprFontLoaderState state;
  return state;
}

QFuture<void> gprFontLoadFailed(const QString& family) {
  QPromise<void> promise;
  promise.start();
  promise.setException(StateError(QStringLiteral("无法加载字体：") + family));
  promise.finish();
  return promise.future();
}

}  // namespace

void GprSystemFontLoader::setSourcesForTesting(BytesSource bytes, FamiliesSource families) {
  gprFontLoaderState().bytes = std::move(bytes);
  gprFontLoaderState().families = std::move(families);
}

void GprSystemFontLoader::resetForTesting() {
  GprFontLoaderState& s = gprFontLoaderState();
  // The sources stay as set; the function above changes those.
  s.loadedKeys.clear();
  s.pending.clear();
  s.familyList.reset();
}

bool GprSystemFontLoader::needsDynamicLoad(const QString& family) {
  const QString f = family.trimmed();
  return !f.isEmpty() && f != QLatin1String("MiSans");
}

int GprSystemFontLoader::weightStep(double weight) { return gprTransparentRosterNameFontWeight(weight); }

QString GprSystemFontLoader::cacheKey(const QString& family, double weight) {
  // Weights 480 and 520 both have step 500 and so share one key.
  return family.trimmed() + QLatin1Char(':') + QString::number(weightStep(weight));
}

QFuture<void> GprSystemFontLoader::ensureLoaded(const QString& rawFamily, int weight) {
  const QString family = rawFamily.trimmed();
  GprFontLoaderState& s = gprFontLoaderState();
  const QString key = cacheKey(family, weight);
  if (!needsDynamicLoad(family) || s.loadedKeys.contains(key)) return QtFuture::makeReadyFuture();
  if (s.pending.contains(key)) return s.pending.value(key);

  QFuture<std::optional<QByteArray>> asked;
  try {
    // The source gets the caller's weight, not its step. Negative weights are raised to 0, since
    // the cast to quint32 would turn them into huge values.
    asked = s.bytes ? s.bytes(family, quint32(std::max(weight, 0))) : loadSystemFontBytes(family, quint32(std::max(weight, 0)));
  } catch (...) {
    // The engine is not bound: the same failure as a font it lacks.
    return gprFontLoadFailed(family);
  }
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> shared = done->future();
  // Inserted before the continuation is attached: if the request is already finished, the
  // continuation may run at once, and its remove() must find the key.
  s.pending.insert(key, shared);
  asked
      .then(QCoreApplication::instance(),
            [family, key, done](const std::optional<QByteArray>& bytes) {
              GprFontLoaderState& st = gprFontLoaderState();
              st.pending.remove(key);
              // No bytes, empty bytes and bytes Qt refuses all end as -1, which
              // addApplicationFontFromData itself returns on failure.
              const int id = bytes && !bytes->isEmpty() ? QFontDatabase::addApplicationFontFromData(*bytes) : -1;
              if (id < 0) {
                done->setException(StateError(QStringLiteral("无法加载字体：") + family));
              } else {
                // A failure inserts nothing here, so the next call for the key asks again.
                st.loadedKeys.insert(key);
              }
              done->finish();
            })
      .onFailed(QCoreApplication::instance(), [family, key, done] {
        // Reached when the request itself failed and the continuation above was skipped; the key
        // must go here too, or later callers would share the dead request.
        gprFontLoaderState().pending.remove(key);
        done->setException(StateError(QStringLiteral("无法加载字体：") + family));
        done->finish();
      });
  return shared;
}

QFuture<QStringList> GprSystemFontLoader::listFamilies() {
  GprFontLoaderState& s = gprFontLoaderState();
  if (s.familyList) return QtFuture::makeReadyFuture(*s.familyList);
  QFuture<QStringList> asked;
  try {
    asked = s.families ? s.families() : listSystemFontFamilies();
  } catch (...) {
    QPromise<QStringList> failed;
    failed.start();
    // Passes on the source's own exception, where a font load replaces it with its own text.
    failed.setException(std::current_exception());
    failed.finish();
    return failed.future();
  }
  // A failed request skips this continuation: the list stays unset and the caller gets the
  // failure.
  return asked.then(QCoreApplication::instance(), [](const QStringList& families) {
    gprFontLoaderState().familyList = families;
    return families;
  });
}

QFuture<void> gprEnsureExportFontLoaded(const GprTransparentRosterStyle& style) {
  return GprSystemFontLoader::ensureLoaded(style.resolvedFontFamily(), int(std::lround(style.fontWeight)));
}

QFuture<QByteArray> gprBuildTransparentRosterGridPng(std::vector<GprRosterOutputFace> faces,
                                                     GprTransparentRosterStyle style) {
  // The closure owns the faces and the style, since drawing starts later on another thread. A
  // failed font load skips the drawing and becomes the result's failure.
  return gprEnsureExportFontLoaded(style).then(QtFuture::Launch::Async, [faces = std::move(faces), style] {
    return gprRenderTransparentRosterGridPng(faces, style);
  });
}

}  // namespace zv
