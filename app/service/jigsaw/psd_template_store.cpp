/*
 * Keeps imported PSD templates on disk and lists, imports, renames and deletes them without
 * blocking the caller. Those four operations pass through one queue shared by all service
 * instances, where the next starts once the one before has finished or failed. File work goes to
 * the store's own pool, and the hand-over between steps runs on the application object's thread,
 * which therefore needs a running event loop. Each listing is rebuilt from the metadata files; no
 * template is cached in memory.
 */
#include "service/jigsaw/psd_template_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include "service/api/json_readers.h"
#include "service/native/jigsaw_operations.h"
#include "utils/app_paths.h"
#include "utils/application_pool.h"

namespace zv::jigsaw {

namespace {

QThreadPool* psdStorePool() {
  static QThreadPool* pool = makeApplicationPool(1);
  return pool;
}

// Store operations run one after another: a listing never rewrites files
// that an import, rename or delete is working on.
QFuture<void>& storeTail() {
  // Starts out finished, so the first operation has nothing to wait for. The tail is read and
  // replaced without a lock, so store operations have to be started from one thread.
  static QFuture<void> tail = QtFuture::makeReadyFuture();
  return tail;
}

// Queues op behind the current tail and returns a future for its result. With import A running and
// listing B requested, B waits on A's link and the tail becomes B's link, so a third request waits
// for B. op is not called before its turn, so checks inside it see the disk as earlier operations
// left it.
template <typename T>
QFuture<T> serialisedStoreOp(std::function<QFuture<T>()> op) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  // A future takes one continuation, so the queue keeps its own link
  // instead of hanging one more on the caller's future.
  auto link = std::make_shared<QPromise<void>>();
  link->start();
  QObject* loop = QCoreApplication::instance();
  QFuture<void> previous = storeTail();
  storeTail() = link->future();
  previous.then(loop, [op, promise, link, loop](QFuture<void>) {
    QFuture<T> running;
    try {
      running = op();
    } catch (...) {
      // op can throw before it has a future to return. The link is finished here too, or
      // everything queued after it would wait for good.
      promise->setException(std::current_exception());
      promise->finish();
      link->finish();
      return;
    }
    // Taking the future instead of its value makes this run after a failure too. result() and, for
    // void, waitForFinished() rethrow the error, which goes to the caller's promise while the link
    // finishes without one.
    running.then(loop, [promise, link](QFuture<T> done) {
      try {
        if constexpr (std::is_void_v<T>) {
          done.waitForFinished();
        } else {
          promise->addResult(done.result());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
      link->finish();
    });
  });
  return promise->future();
}

// A missing key counts as 0, but a value of another kind is refused: the text "10" throws instead
// of reading as 10.
double psdMetaNumber(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (json::isAbsent(v)) return 0.0;
  if (!v.isDouble()) throw std::runtime_error(std::string("PSD 模板元数据的 ") + key + " 不是数字");
  return v.toDouble();
}

QString psdMetaText(const QJsonObject& o, const char* key) { return json::anyAsText(o.value(QLatin1String(key))); }

// Qt writes an array or object, not a lone string, so the string is wrapped in an array for
// escaping and the two brackets are cut off again.
QByteArray psdMetaJsonText(const QString& s) {
  const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

// Rectangle values keep a fraction part, as 50.0.
QByteArray psdMetaJsonReal(double v) {
  // Seventeen significant digits bring the same double back on reading. The 'g' format writes 50.0
  // as 50, which gets its .0 back; the test for e keeps 1e+20 from becoming 1e+20.0.
  QByteArray t = QByteArray::number(v, 'g', 17);
  if (!t.contains('.') && !t.contains('e') && !t.contains('n') && !t.contains('i')) t += ".0";
  return t;
}

// Only the last extension is exchanged: a.psd.psd with .preview.png gives a.psd.preview.png. A
// path without the extension gets the suffix appended.
QString replaceFinalPsdSuffix(const QString& psdPath, const QString& suffix) {
  static const QRegularExpression finalPsd(QStringLiteral("\\.psd$"), QRegularExpression::CaseInsensitiveOption);
  QString out = psdPath;
  const auto m = finalPsd.match(out);
  if (m.hasMatch()) return out.left(m.capturedStart()) + suffix;
  return out + suffix;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failed or short write
// throws and leaves an earlier file as it was.
void writePsdStoreFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw std::runtime_error("无法写入 PSD 模板文件: " + path.toStdString());
}

QJsonObject readPsdMetaObject(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("无法读取 PSD 模板元数据: " + path.toStdString());
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error("PSD 模板元数据不是 JSON 对象: " + path.toStdString());
  return doc.object();
}

// Whether every file the metadata names is on disk.
bool psdTemplateFilesComplete(const PsdTemplateMeta& m) {
  // The PSD itself is checked by listTemplates. A template without slots needs only its preview,
  // as all_of is true for an empty list.
  if (!QFileInfo::exists(m.previewPath)) return false;
  return std::all_of(m.slotMetas.begin(), m.slotMetas.end(),
                     [](const PsdTemplateSlotMeta& s) { return QFileInfo::exists(s.maskPath); });
}

// Writes the images first and the metadata last, so no metadata is written for a parse whose
// images could not be stored. Run again for the same PSD it writes to the same paths, which is how
// a listing restores a lost mask.
PsdTemplateMeta persistPsdTemplate(const QString& psdPath, const QString& displayName, const PsdTemplateParseResult& r) {
  PsdTemplateMeta meta;
  meta.id = QFileInfo(psdPath).completeBaseName();
  meta.name = displayName.isEmpty() ? meta.id : displayName;
  meta.psdPath = QFileInfo(psdPath).absoluteFilePath();
  meta.previewPath = psdPreviewPath(meta.psdPath);
  meta.canvasWidth = int(r.canvasWidth);
  meta.canvasHeight = int(r.canvasHeight);
  if (!r.previewPng.empty())
    writePsdStoreFile(meta.previewPath, QByteArray(reinterpret_cast<const char*>(r.previewPng.data()), qsizetype(r.previewPng.size())));
  for (const auto& s : r.templateSlots) {
    PsdTemplateSlotMeta slot{int(s.index), QString::fromStdString(s.name), s.left, s.top, s.width, s.height,
                             psdMaskPath(meta.psdPath, int(s.index))};
    if (!s.maskPng.empty())
      writePsdStoreFile(slot.maskPath, QByteArray(reinterpret_cast<const char*>(s.maskPng.data()), qsizetype(s.maskPng.size())));
    meta.slotMetas.append(slot);
  }
  meta.photoCount = int(meta.slotMetas.size());
  writePsdStoreFile(psdMetaPath(meta.psdPath), meta.toJsonText());
  return meta;
}

}  // namespace

PsdTemplateSlotMeta PsdTemplateSlotMeta::fromJson(const QJsonObject& o) {
  // Aggregate initialisation goes by the order of the struct's members; two doubles swapped there
  // would be filled wrongly without a compile error.
  return {int(psdMetaNumber(o, "index")), psdMetaText(o, "name"),   psdMetaNumber(o, "left"),
          psdMetaNumber(o, "top"),        psdMetaNumber(o, "width"), psdMetaNumber(o, "height"),
          psdMetaText(o, "maskPath")};
}

PsdTemplateMeta PsdTemplateMeta::fromJson(const QJsonObject& o) {
  PsdTemplateMeta m;
  m.id = psdMetaText(o, "id");
  m.name = psdMetaText(o, "name");
  m.psdPath = psdMetaText(o, "psdPath");
  m.previewPath = psdMetaText(o, "previewPath");
  m.canvasWidth = int(psdMetaNumber(o, "canvasWidth"));
  m.canvasHeight = int(psdMetaNumber(o, "canvasHeight"));
  m.photoCount = int(psdMetaNumber(o, "photoCount"));
  const QJsonValue slotList = o.value(QStringLiteral("slots"));
  // No slots key gives a template without slots, while one slot of the wrong kind rejects the
  // whole template.
  if (!json::isAbsent(slotList)) {
    if (!slotList.isArray()) throw std::runtime_error("PSD 模板元数据的 slots 不是列表");
    for (const QJsonValue& s : slotList.toArray()) {
      if (!s.isObject()) throw std::runtime_error("PSD 模板元数据的槽位不是对象");
      m.slotMetas.append(PsdTemplateSlotMeta::fromJson(s.toObject()));
    }
  }
  return m;
}

// Put together as text, since QJsonObject would sort the keys and lose the fixed order. Keys that
// fromJson does not read are not written back.
QByteArray PsdTemplateMeta::toJsonText() const {
  QByteArray t = "{\"id\":" + psdMetaJsonText(id) + ",\"name\":" + psdMetaJsonText(name) + ",\"psdPath\":" + psdMetaJsonText(psdPath) +
                 ",\"previewPath\":" + psdMetaJsonText(previewPath) + ",\"canvasWidth\":" + QByteArray::number(canvasWidth) +
                 ",\"canvasHeight\":" + QByteArray::number(canvasHeight) +
                 ",\"photoCount\":" + QByteArray::number(photoCount) + ",\"slots\":[";
  for (qsizetype i = 0; i < slotMetas.size(); ++i) {
    const auto& s = slotMetas[i];
    if (i) t += ',';
    t += "{\"index\":" + QByteArray::number(s.index) + ",\"name\":" + psdMetaJsonText(s.name) + ",\"left\":" + psdMetaJsonReal(s.left) +
         ",\"top\":" + psdMetaJsonReal(s.top) + ",\"width\":" + psdMetaJsonReal(s.width) + ",\"height\":" + psdMetaJsonReal(s.height) +
         ",\"maskPath\":" + psdMetaJsonText(s.maskPath) + "}";
  }
  return t + "]}";
}

QString psdPreviewPath(const QString& psdPath) { return replaceFinalPsdSuffix(psdPath, QStringLiteral(".preview.png")); }
QString psdMaskPath(const QString& psdPath, int index) {
  return replaceFinalPsdSuffix(psdPath, QStringLiteral(".slot_%1.mask.png").arg(index));
}
// Appended to the full name, unlike the preview and masks: Team.psd gives Team.psd.meta.json.
// listTemplates finds templates by this ending.
QString psdMetaPath(const QString& psdPath) { return psdPath + QStringLiteral(".meta.json"); }

PsdTemplateService::PsdTemplateService(QString folder) : folder_(std::move(folder)) {}

// Not queued: the task goes straight to the pool, even while a store operation is under way.
QFuture<QString> PsdTemplateService::ensurePsdTemplateDir() { return ensureDirAt(folder_); }

QFuture<QString> PsdTemplateService::ensureDirAt(const QString& configured) {
  return QtConcurrent::run(psdStorePool(), [configured] {
    const QString dir = configured.isEmpty() ? AppPaths::appDataFolder() + QStringLiteral("/jigsaw/psd") : configured;
    if (!QDir().mkpath(dir)) throw std::runtime_error("无法创建 PSD 模板文件夹: " + dir.toStdString());
    return dir;
  });
}

// The name is looked up, not reserved; importPsdFile relies on the queue to keep another import
// from taking it before the copy. With Team.psd and Team_1.psd present, Team.psd resolves to
// Team_2.psd.
QString PsdTemplateService::resolveUniqueFile(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(fileName))) return dir.filePath(fileName);
  const QFileInfo info(fileName);
  const QString stem = info.completeBaseName(), suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  for (int i = 1;; ++i) {
    const QString candidate = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(i).arg(suffix));
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

// A failed parse skips the continuation and passes its error on, so nothing is written for a PSD
// the engine refuses.
QFuture<PsdTemplateMeta> PsdTemplateService::parseAndPersist(const QString& psdPath, const QString& displayName) {
  return parsePsdTemplate(psdPath).then(psdStorePool(), [psdPath, displayName](const PsdTemplateParseResult& r) {
    return persistPsdTemplate(psdPath, displayName, r);
  });
}

QFuture<QList<PsdTemplateMeta>> PsdTemplateService::listTemplates() {
  // Queued work holds the folder, never the service, which may be gone by then.
  return serialisedStoreOp<QList<PsdTemplateMeta>>([folder = folder_] {
    return ensureDirAt(folder)
        .then(psdStorePool(),
              [](const QString& dir) {
                QList<PsdTemplateMeta> stored;
                for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) {
                  if (!f.fileName().endsWith(QLatin1String(".meta.json"))) continue;
                  try {
                    PsdTemplateMeta m = PsdTemplateMeta::fromJson(readPsdMetaObject(f.absoluteFilePath()));
                    if (!m.psdPath.isEmpty() && QFileInfo::exists(m.psdPath)) stored.append(m);
                  } catch (const std::exception&) {
                    // An unreadable entry is left out of the list.
                  }
                }
                return stored;
              })
        .then(QCoreApplication::instance(), [](const QList<PsdTemplateMeta>& stored) {
          // Templates with a file missing are parsed again, one at a time.
          auto out = std::make_shared<QList<PsdTemplateMeta>>();
          QFuture<void> chain = QtFuture::makeReadyFuture();
          for (const PsdTemplateMeta& m : stored) {
            if (psdTemplateFilesComplete(m)) {
              out->append(m);
              continue;
            }
            // unwrap makes the chain wait for the parse itself, not just its start. The stored
            // name is passed on, or a renamed template would fall back to its id. onFailed
            // swallows a failed parse: that template is missing from this listing and the chain
            // goes on.
            chain = chain.then(QCoreApplication::instance(), [m, out] {
                           return parseAndPersist(m.psdPath, m.name).then([out](const PsdTemplateMeta& fresh) {
                             out->append(fresh);
                           }).onFailed([] {});
                         }).unwrap();
          }
          return chain.then([out] {
            QList<PsdTemplateMeta> sorted = *out;
            // Equal names stay in the order they were gathered.
            std::stable_sort(sorted.begin(), sorted.end(), [](const PsdTemplateMeta& a, const PsdTemplateMeta& b) {
              return a.name.toLower() < b.name.toLower();
            });
            return sorted;
          });
        })
        .unwrap();
  });
}

QFuture<std::optional<PsdTemplateMeta>> PsdTemplateService::importPsdFile(const QString& chosenPath) {
  return serialisedStoreOp<std::optional<PsdTemplateMeta>>([folder = folder_, chosenPath] {
    // Looked at when the operation's turn comes, not when it was requested.
    if (chosenPath.isEmpty() || !QFileInfo::exists(chosenPath))
      return QtFuture::makeReadyFuture(std::optional<PsdTemplateMeta>());
    return ensureDirAt(folder)
        .then(psdStorePool(),
              [chosenPath](const QString& dir) {
                const QFileInfo chosen(chosenPath);
                const QString wanted = chosen.completeBaseName() + "." + chosen.suffix().toLower();
                const QString target = resolveUniqueFile(dir, wanted);
                if (!QFile::copy(chosenPath, target))
                  throw std::runtime_error("无法复制 PSD 文件: " + chosenPath.toStdString());
                return target;
              })
        .then(QCoreApplication::instance(),
              [](const QString& copy) {
                // The name comes from the copy, not the chosen file, so a second import of
                // Team.PSD is shown as Team_1.
                return parseAndPersist(copy, QFileInfo(copy).completeBaseName())
                    .then(psdStorePool(), [copy](QFuture<PsdTemplateMeta> parsed) {
                      try {
                        // result() rethrows a failure of the parse or of writing the files. The
                        // copy is then removed, and the bare throw keeps the original exception
                        // type for the caller.
                        return std::optional<PsdTemplateMeta>(parsed.result());
                      } catch (...) {
                        QFile::remove(copy);
                        throw;
                      }
                    });
              })
        .unwrap();
  });
}

QFuture<void> PsdTemplateService::deleteTemplate(const PsdTemplateMeta& meta) {
  return serialisedStoreOp<void>([meta] {
    return QtConcurrent::run(psdStorePool(), [meta] {
      QStringList files;
      for (const auto& s : meta.slotMetas) files << s.maskPath;
      // A listing needs both the metadata and the PSD, so these go last: if a mask cannot be
      // removed, the template stays listed and the next listing makes the files already gone
      // again. The future finishes normally in that case too.
      files << meta.previewPath << psdMetaPath(meta.psdPath) << meta.psdPath;
      for (const QString& f : files)
        if (!f.isEmpty() && QFileInfo::exists(f) && !QFile::remove(f)) return;
    });
  });
}

QFuture<void> PsdTemplateService::renameTemplateDisplayName(const PsdTemplateMeta& meta, const QString& newName) {
  const QString name = newName.trimmed();
  return serialisedStoreOp<void>([meta, name] {
    return QtConcurrent::run(psdStorePool(), [meta, name] {
      const QString path = psdMetaPath(meta.psdPath);
      if (name.isEmpty() || !QFileInfo::exists(path)) return;
      try {
        // Read afresh from disk, so only the name changes whatever the caller's copy holds; the id
        // and the file names stay.
        PsdTemplateMeta stored = PsdTemplateMeta::fromJson(readPsdMetaObject(path));
        stored.name = name;
        writePsdStoreFile(path, stored.toJsonText());
      } catch (const std::exception&) {
        // Renaming reports nothing; the old name stays.
      }
    });
  });
}

}  // namespace zv::jigsaw
