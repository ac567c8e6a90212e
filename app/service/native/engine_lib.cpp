/*
 * Checks that the engine library can be used, loads it and binds the one process-wide API object
 * to it. Control starts in initEngineLib, which checks the files on disk, opens the library and
 * hands the binding to init; only after init has succeeded does api() stop throwing. Failures
 * during start-up come back inside the future as help text, while wrong use of api() or init
 * throws directly.
 */
#include "engine_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include "engine_ports.h"

namespace {

// Also marks that the exit hook is installed: init fetches it and adds the post routine only while
// this is null.
ZvShutdownCallback g_shutdownCallback = nullptr;

// Qt runs this as the application object is destroyed. The null check covers an engine that
// returned no callback.
void runEngineShutdownCallback() {
  if (g_shutdownCallback != nullptr) g_shutdownCallback(nullptr);
}

// The returned future is already finished, so the caller meets the error when it waits on or reads
// the future.
QFuture<void> failedFuture(const QException& e) {
  QPromise<void> promise;
  promise.start();
  promise.setException(e);
  promise.finish();
  return promise.future();
}

}  // namespace

EngineLib& EngineLib::instance() {
  // Never destroyed: handles and engine threads may outlive main.
  static auto* lib = new EngineLib();
  return *lib;
}

// The reference stays valid once obtained, because init refuses to run again after api_ is set.
EngineApiImpl& EngineLib::api() {
  if (api_ == nullptr) {
    throw EngineStateError(
        QStringLiteral("the engine bridge has not been initialised; await initEngineLib (EngineLib.init) first"));
  }
  return *api_;
}

// Everything is built in locals and moved into the members last, so a throw on the way leaves the
// object unbound and init can be tried again. Both comparisons come before the registration calls,
// so a mismatched engine never receives the posting function.
void EngineLib::init(EngineBinding binding) {
  if (isBound()) throw EngineStateError(QStringLiteral("the engine bridge must not be initialised twice"));
  const qint32 engineHash = binding.contentHash();
  if (engineHash != kEngineContentHash) {
    throw EngineStateError(
        QStringLiteral("engine bridge content hash mismatch: application %1, engine %2; the two sides were built "
                       "from different generated code")
            .arg(kEngineContentHash)
            .arg(engineHash));
  }
  const quint32 engineDigest = binding.operationListDigest();
  // Digests are printed as eight zero-padded hex digits: 42 appears as 0000002a.
  if (engineDigest != kEngineOperationListDigest) {
    throw EngineStateError(QStringLiteral("engine operation list mismatch: application %1, engine %2; the two sides "
                                          "were built from different operation lists")
                               .arg(kEngineOperationListDigest, 8, 16, QLatin1Char('0'))
                               .arg(engineDigest, 8, 16, QLatin1Char('0')));
  }
  auto context = std::make_unique<QObject>();
  auto api = std::make_unique<EngineApiImpl>(binding, context.get());
  api->binding().function<void (*)(ZvPostFunction)>("engine_register_post_function")(&EnginePorts::post);
  api->binding().function<intptr_t (*)(void*)>("engine_init_host_api")(nullptr);
  if (g_shutdownCallback == nullptr) {
    g_shutdownCallback = api->binding().function<ZvShutdownCallback (*)()>("engine_create_shutdown_callback")();
    // Tells the engine when the application's runtime goes away.
    qAddPostRoutine(&runEngineShutdownCallback);
  }
  context_ = std::move(context);
  api_ = std::move(api);
}

// Each bad file yields one line, missing or damaged but not both. The size test is strict, so a
// file of exactly minBytes passes.
std::optional<QString> checkEngineReleaseFiles(const QString& folder) {
  QStringList lines;
  for (const auto& file : kEngineReleaseFiles) {
    const QFileInfo info(QDir(folder).filePath(QString::fromLatin1(file.name)));
    if (!info.exists()) {
      lines << QStringLiteral("缺少 ") + QString::fromLatin1(file.name);
    } else if (info.size() < file.minBytes) {
      lines << QString::fromLatin1(file.name) + QStringLiteral(" 已损坏");
    }
  }
  if (lines.isEmpty()) return std::nullopt;
  lines << QStringLiteral("处理办法：卸载本软件，从官网下载最新安装包后重新安装。")
        << QStringLiteral("说明：此类问题与系统版本、显卡驱动无关，重装软件即可。");
  return lines.join(QLatin1Char('\n'));
}

QStringList missingSystemLibraries() {
  QStringList missing;
  for (const char* name : kEngineSystemProbes) {
    // RTLD_NOW resolves symbols at once, so a library that is present but cannot be linked also
    // counts as missing.
    if (dlopen(name, RTLD_NOW | RTLD_LOCAL) == nullptr) missing << QString::fromLatin1(name);
  }
  return missing;
}

QString engineLoadFailedMessage(const QStringList& missing) {
  if (!missing.isEmpty()) {
    return QStringList{QStringLiteral("缺少系统文件：") + missing.join(QStringLiteral("、")),
                       QStringLiteral("处理办法："), QStringLiteral("1. 用系统的软件包管理器安装上述系统库（如 libvulkan1、libstdc++6），并把系统更新到最新版本"),
                       QStringLiteral("2. 安装或更新显卡官方驱动"),
                       QStringLiteral("说明：重装软件无法补齐上述系统文件；无需单独安装运行库。")}
        .join(QLatin1Char('\n'));
  }
  return QStringList{QStringLiteral("AI 引擎加载失败（安装目录文件齐全）。"), QStringLiteral("处理办法："),
                     QStringLiteral("1. 先卸载本软件，从官网重新安装（排除安装损坏）"),
                     QStringLiteral("2. 若仍失败：用系统的软件包管理器把系统更新到最新版本"),
                     QStringLiteral("3. 若仍失败：安装或更新显卡官方驱动"),
                     QStringLiteral("4. 确认安装路径为纯英文（勿含中文）")}
      .join(QLatin1Char('\n'));
}

QFuture<void> initEngineLib(const QString& folderOverride) {
  if (EngineLib::instance().isBound()) return QtFuture::makeReadyFuture();
  const QString folder = folderOverride.isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride;
  // Checked before loading, so a missing or short file gets the text naming it instead of the
  // general load failure.
  if (const auto repair = checkEngineReleaseFiles(folder)) return failedFuture(EngineStateError(*repair));
  try {
    EngineLib::instance().init(EngineBinding::open(QDir(folder).filePath(QStringLiteral("libzorvik_ai_native.so"))));
  } catch (...) {
    // Whatever went wrong, the user gets the one help text.
    return failedFuture(EngineStateError(engineLoadFailedMessage(missingSystemLibraries())));
  }
  return QtFuture::makeReadyFuture();
}
