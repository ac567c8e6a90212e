/*
 * Answers the browser's requests for pages, pick thumbnails and the delivery folder. install()
 * registers one route that sorts by path: assets and pages are answered at once, while thumbnails
 * not held in memory and /deliver/api/ calls run as coroutines that share ownership of the answer
 * across their waits. A thumbnail request tries the memo, then joins an equal request already
 * running, then reads the database and the disk cache, and last asks the image engine through
 * gate_. Delivery calls check the token, then the root, then the target before sending any entry
 * or file byte. File tests and cache writes of the coroutines run in QtConcurrent workers on
 * copies or shared pointers, since the members themselves are used without locks.
 */
#include "service/pick_server/pick_web_routes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include "service/native/image_operations.h"
#include "service/pick_server/delivery_paths.h"
#include "service/pick_server/transport/pick_file_stream.h"
#include "service/pick_server/transport/pick_http_answer.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/pick_row_changes.h"
#include "service/pick_server/pick_server_service.h"
#include "utils/app_paths.h"
#include "utils/export_name.h"
#include "utils/json_text_writer.h"

// Outside any namespace, as the resource's registration function is.
static void ensurePickWebResources() {
  // Registered with this library, which a program may load without the interface's.
  static const bool registered = [] {
    // Runs once for the process, in the static's initialiser, however many PickWebRoutes are
    // built.
    Q_INIT_RESOURCE(pick_web);
    return true;
  }();
  (void)registered;
}

namespace zv {

using Status = PickHttpStatus;

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

void sendDeliverError(PickHttpAnswer& answer, Status status, const char* code) {
  JsonTextWriter w;
  w.beginObject().field("error", QString::fromLatin1(code)).endObject();
  // Not cached, so a browser does not replay a refusal after the link or folder works again.
  answer.send(status, {{"Content-Type", kJsonType}, {"Cache-Control", "no-store"}}, w.take());
}

void sendDeliverJson(PickHttpAnswer& answer, const QByteArray& body) {
  answer.send(Status::Ok, {{"Content-Type", kJsonType}, {"Cache-Control", "no-store"}}, body);
}

QString queryText(const QUrlQuery& q, const char* key) {
  // Decoded in full: rel=a%2Fb.jpg arrives as "a/b.jpg". A missing key gives an empty string, so
  // callers cannot tell it from an empty value.
  return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// A decimal integer, or `fallback` when missing or unreadable.
qint64 queryInt(const QUrlQuery& q, const char* key, qint64 fallback) {
  const std::optional<qint64> v = PickServerService::parseProjectId(queryText(q, key));
  return v ? *v : fallback;
}

bool isSvgRel(const QString& rel) { return rel.toLower().endsWith(QLatin1String(".svg")); }

QString lastRelSegment(const QString& rel) {
  const QStringList segments = deliveryRelSegments(rel);
  // Goes back past empty segments: "a", "b", "" gives "b". If all are empty the name is empty.
  for (qsizetype i = segments.size() - 1; i >= 0; --i) {
    if (!segments[i].isEmpty()) return segments[i];
  }
  return QString();
}

}  // namespace

// The caller decides whether there is a watermark at all: "enabled" is written as true for any
// rules. Without an image, wmImagePath is left out rather than written empty.
QByteArray pickThumbWatermarkJson(const PpPickRules& r, const std::optional<QString>& imagePath) {
  JsonTextWriter w;
  w.beginObject()
      .field("enabled", true)
      .field("wmType", r.wmType)
      .field("wmLayout", r.wmLayout)
      .field("wmGridIndex", r.wmGridIndex)
      .field("wmOpacity", r.wmOpacity)
      .field("wmText", r.wmText)
      .field("wmTextColor", r.wmTextColor & 0xFFFFFFFFll)  // ARGB: a stored wider value keeps its low 32 bits, as the desktop reads it
      .field("wmThumbGridShortSideFrac", 0.32)
      .field("wmThumbTiledShortSideFrac", 0.21)
      .field("wmThumbGridUnitCap", 560.0)
      .field("wmThumbTiledUnitCap", 360.0);
  if (imagePath) w.field("wmImagePath", *imagePath);
  w.endObject();
  return w.take();
}

// Judged by the last ending alone, without opening the file: "a.JPG" passes, "a.jpg.zip" does not.
bool isDeliverPreviewImageRel(const QString& rel) {
  const QString lower = rel.toLower();
  for (const char* ending : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".svg"}) {
    if (lower.endsWith(QLatin1String(ending))) return true;
  }
  return false;
}

QByteArray deliverOriginalMime(const QString& rel) {
  const QString lower = rel.toLower();
  static const std::pair<const char*, const char*> kTypes[] = {
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},   {".gif", "image/gif"},
      {".webp", "image/webp"}, {".bmp", "image/bmp"},  {".svg", "image/svg+xml; charset=utf-8"},
  };
  for (const auto& [ending, type] : kTypes) {
    if (lower.endsWith(QLatin1String(ending))) return QByteArray(type);
  }
  return QByteArrayLiteral("application/octet-stream");
}

QByteArray deliverAttachmentHeader(const QString& rel) {
  // Percent-encoding keeps quotes, line breaks and non-ASCII letters out of the header value: a
  // "b".jpg becomes a%20%22b%22.jpg, so the name cannot end the quoted string early.
  return QByteArrayLiteral("attachment; filename=\"") + QUrl::toPercentEncoding(lastRelSegment(rel), "!*'()") +
         QByteArrayLiteral("\"");
}

// Members are initialised in the order the class declares them, so changes_ must be declared
// before memo_, which is built from it. The two image functions are held as members, and the code
// below calls them through make_thumb_ and make_preview_.
PickWebRoutes::PickWebRoutes(PickServerService& service, AppDatabase& db, QObject* parent)
    : QObject(parent),
      service_(service),
      projects_(db),
      images_(db),
      settings_(db),
      changes_(PickRowChanges::of(db)),
      memo_(changes_),
      make_thumb_(resizePickThumbWithWatermark),
      make_preview_(resizeImage) {
  ensurePickWebResources();
}

// Tells whether a request carries a token that holds for its project. A /deliver path is checked
// against the delivery token and a /pick path against the project's pick token; any other path, or
// an empty token, is answered false without asking the service.
QFuture<bool> PickWebRoutes::showsLink(const PickHttpRequest& request) {
  const QString path = request.url.path();
  const QUrlQuery query(request.url);
  const QString token = queryText(query, "t");
  const bool delivery = isUnderPrefix(path, QStringLiteral("/deliver"));
  if (token.isEmpty() || (!delivery && !isUnderPrefix(path, QStringLiteral("/pick")))) {
    return QtFuture::makeReadyFuture(false);
  }
  // The query's projectId wins over the path. Otherwise section 2 is taken, counting the empty
  // text before the first slash as section 0: "/deliver/12" gives "", "deliver", "12".
  std::optional<qint64> id = PickServerService::parseProjectId(queryText(query, "projectId"));
  // A page's own path: /pick/<id>, /deliver/<id>.
  if (!id) id = PickServerService::parseProjectId(path.section(QLatin1Char('/'), 2, 2));
  if (!id) return QtFuture::makeReadyFuture(false);
  if (delivery) return service_.validateDeliveryToken(*id, token);
  return service_.validateProjectToken(*id, token);
}

void PickWebRoutes::install(PickHttpServer& http) {
  // The server may keep both callbacks longer than this object lives, so each tests the guarded
  // pointer before using it.
  QPointer<PickWebRoutes> self(this);
  http.setLinkJudge([self](const PickHttpRequest& request) {
    return self ? self->showsLink(request) : QtFuture::makeReadyFuture(false);
  });
  http.addRoute([self](const PickHttpRequest& request, PickHttpResponder& responder) {
    if (!self) return false;
    const QString path = request.url.path();
    if (isPublicWebPath(path)) {
      // Looked up before the responder is moved: returning false has to leave the responder whole,
      // since the request is then not handled here. mid(1) drops the leading slash.
      const std::optional<QByteArray> file = loadWebAsset(self->web_root_, path.mid(1));
      if (!file) return false;
      PickHttpAnswer(std::move(responder)).send(Status::Ok, {{"Content-Type", mimeDeliver(path)}}, *file);
      return true;
    }
    const QUrlQuery query(request.url);
    if (isUnderPrefix(path, QStringLiteral("/pick"))) {
      // Has to come before servePage, which would answer this path with index.html.
      if (path.startsWith(QLatin1String("/pick/api/thumb"))) {
        self->serveThumb(query, std::move(responder));
        return true;
      }
      PickHttpAnswer answer(std::move(responder));
      self->servePage(path, answer, QStringLiteral("/pick"));
      return true;
    }
    if (isUnderPrefix(path, QStringLiteral("/deliver"))) {
      // Shared, because deliver() keeps the answer across its waits, after this callback has
      // returned.
      auto answer = std::make_shared<PickHttpAnswer>(std::move(responder));
      static const QStringList kApi{"/deliver/api/meta", "/deliver/api/list", "/deliver/api/preview", "/deliver/api/file"};
      // Matched exactly, so an unknown path below /deliver/api/ gets the page instead of an API
      // error.
      if (kApi.contains(path)) {
        // sizeof counts the closing null, hence the minus one: 14 - 1 = 13, and
        // "/deliver/api/list" becomes "list".
        self->deliver(answer, path.mid(int(sizeof("/deliver/api/")) - 1), query);
      } else {
        self->servePage(path, *answer, QStringLiteral("/deliver"));
      }
      return true;
    }
    return false;
  });
}

// Answers a thumbnail from memory, without the database. True means the responder has been used
// up; false leaves it untouched, so the caller can go on with it. Each failure from the cache file
// onwards also forgets the photo, so the next request does not try the same dead entry.
bool PickWebRoutes::answerRemembered(const QUrlQuery& query, PickHttpResponder& responder) {
  const std::optional<qint64> projectId = PickServerService::parseProjectId(queryText(query, "projectId"));
  const std::optional<qint64> imageId = PickServerService::parseProjectId(queryText(query, "id"));
  if (!projectId || !imageId) return false;
  const PickThumbMemo::Lookup known =
      memo_.find(*projectId, *imageId, queryText(query, "t"), QDateTime::currentMSecsSinceEpoch());
  if (known.verdict == PickThumbMemo::Verdict::kUnknown) return false;
  if (known.verdict == PickThumbMemo::Verdict::kRefused) {
    PickHttpAnswer(std::move(responder)).text(Status::Forbidden, "bad token");
    return true;
  }
  const PickThumbMemo::Photo& photo = *known.photo;
  // A file the cache let go (or anyone removed) is looked for the slow way.
  if (!thumb_cache_->touch(photo.cachePath)) {
    memo_.forgetPhoto(*projectId, *imageId);
    return false;
  }
  // The path was encoded when the photo was remembered, which spares that work on each hit.
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
  const int fd = ::open(photo.nativePath.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    memo_.forgetPhoto(*projectId, *imageId);
    return false;
  }
  auto file = std::make_unique<QFile>();
  // AutoCloseHandle takes effect once open() succeeds. Until then the descriptor is still ours, so
  // the failure branch closes it by hand.
  if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    memo_.forgetPhoto(*projectId, *imageId);
    return false;
  }
  PickHttpAnswer(std::move(responder)).stream(Status::Ok, photo.headers, std::move(file));
  return true;
}

void PickWebRoutes::serveThumb(const QUrlQuery& query, PickHttpResponder responder) {
  if (answerRemembered(query, responder)) return;
  // The token is part of the key, so a request with a wrong token does not hold up those with the
  // right one for the same photo.
  const QString key = queryText(query, "projectId") + QLatin1Char('/') + queryText(query, "id") + QLatin1Char('/') +
                      queryText(query, "t");
  // An entry, even with an empty list, means a look-up for this key is running. The request is
  // parked with its responder and gets its turn when that look-up ends.
  if (auto waiting = thumb_waiting_.find(key); waiting != thumb_waiting_.end()) {
    waiting->append({query, std::move(responder)});
    return;
  }
  thumb_waiting_.insert(key, {});
  // However it ends; on a later turn, never from within its own frame.
  QPointer<PickWebRoutes> self(this);
  // Used as the shared pointer's deleter, so it runs when the last holder lets the answer go, by
  // whichever co_return or exception. Without it, an early exit from thumb() would leave the
  // parked requests waiting for good.
  const auto ended = [self, key](PickHttpAnswer* answer) {
    delete answer;
    const auto next = [self, key] {
      if (self) self->serveThumbsWaitingOn(key);
    };
    // Queued with this object as context, so Qt drops the call if the object is destroyed first.
    if (self) QMetaObject::invokeMethod(self, next, Qt::QueuedConnection);
  };
  ++thumb_lookups_;
  thumb(std::shared_ptr<PickHttpAnswer>(new PickHttpAnswer(std::move(responder)), ended), query);
}

void PickWebRoutes::serveThumbsWaitingOn(const QString& key) {
  // The key is taken out before the replay, so a request that misses memory can enter it again.
  // With A, B and C waiting: if the photo is now remembered all three are answered from it; if
  // not, A starts a new look-up and B and C park behind it.
  const QList<WaitingThumb> waiting = thumb_waiting_.take(key);
  // In the order they came: the first one memory cannot answer reads for
  // the rest again.
  for (const WaitingThumb& w : waiting) {
    // A request whose connection has gone, or no longer has this serial open, is dropped before it
    // costs a look-up.
    if (w.responder.connection && w.responder.connection->open(w.responder.serial)) serveThumb(w.query, w.responder);
  }
}

bool PickWebRoutes::servePage(const QString& path, PickHttpAnswer& answer, const QString& prefix) {
  // "/pick/12" leaves "12", which has no dot and gets index.html. None comes back when index.html
  // itself cannot be read, so the 404 text speaks of the missing web build.
  const std::optional<PickWebFile> page = pageForRest(web_root_, stripPrefix(path, prefix));
  if (!page) {
    answer.text(Status::NotFound, QByteArray(kPickWebMissingText));
    return false;
  }
  answer.send(Status::Ok, {{"Content-Type", page->mime}}, page->body);
  return true;
}

// Makes the answer for one thumbnail that memory could not give. The parameters are taken by value
// because the coroutine goes on after its caller's frame has ended; a reference would dangle at
// the first wait.
AsyncTask<void> PickWebRoutes::thumb(std::shared_ptr<PickHttpAnswer> answer, QUrlQuery query) {
  try {
    const std::optional<qint64> projectId = PickServerService::parseProjectId(queryText(query, "projectId"));
    const std::optional<qint64> imageId = PickServerService::parseProjectId(queryText(query, "id"));
    if (!projectId || !imageId) co_return answer->text(Status::BadRequest, "bad query");
    // Taken before the reads: what they answer is remembered until a row
    // changes after this.
    const quint64 stamp = changes_->stamp();
    const qint64 readAtMs = QDateTime::currentMSecsSinceEpoch();
    QFuture<void> watched = changes_->watch();
    QFuture<std::optional<PpRemoteTokenRow>> checked = service_.currentPickTokenRow(*projectId);
    // Asked together, so that a thumbnail waits on the database once; none
    // is answered before the token holds.
    QFuture<std::optional<PpImage>> readImage = images_.getImageById(*imageId);
    QFuture<int> readEdge = projects_.getRemotePickThumbMaxEdge(*projectId);
    QFuture<std::optional<PpProject>> readProject = projects_.getProject(*projectId);
    QFuture<std::optional<PpProjectSettings>> readSettings = settings_.getProjectSettings(*projectId);
    // Waited for first, so that the watch for row changes is in place before rememberToken and
    // rememberPhoto store anything under the stamp.
    co_await watched;
    const std::optional<PpRemoteTokenRow> current = co_await checked;
    // Stores the project's token row, not this guest's verdict, and does so before the comparison.
    // Later requests can then be accepted or refused from memory, whichever token they bring.
    memo_.rememberToken(*projectId, stamp, readAtMs, current);
    const QString given = queryText(query, "t");
    // An empty t is refused before the comparison, so it cannot match by being equal to an empty
    // stored token.
    if (!current || given.isEmpty() || !PickServerService::sameToken(*current->token, given)) {
      co_return answer->text(Status::Forbidden, "bad token");
    }
    const std::optional<PpImage> image = co_await readImage;
    // The token covers one project: a valid link for project 3 that names a photo of project 4
    // gets the same 404 as a photo that does not exist.
    if (!image || image->projectId != *projectId) co_return answer->text(Status::NotFound, "image");
    QString source = image->path;
    if (image->retouchedPath && !image->retouchedPath->isEmpty()) source = *image->retouchedPath;
    const int edge = co_await readEdge;
    const std::optional<PpProject> project = co_await readProject;
    const std::optional<PpProjectSettings> settings = co_await readSettings;
    // Decides the browser's cache time below and nothing else; the watermark that is drawn comes
    // from the JSON pickThumbPlaceOf gives.
    const bool watermarked = project && settings && settings->wmEnabled > 0;
    // Stays empty when the project row is gone. makeThumbOnce and makeAndStoreThumb take an empty
    // folder as "make it, but neither share nor store it".
    const QString cacheFolder =
        project ? QDir(AppPaths::resolvePpProjectDataPath(project->id, project->name)).filePath(QStringLiteral("pick_thumbs"))
                : QString();
    // Handed over in a shared_ptr, since the QFile's unique_ptr makes the struct impossible to
    // copy out of a future.
    struct Probe {
      bool found = false;
      QString json;
      QString name;
      std::unique_ptr<QFile> cached;
    };
    // File tests and the cache's look-up off the interface thread.
    const std::shared_ptr<PickThumbCache> cache = thumb_cache_;
    // Noted here because inside the worker currentThread() would name the worker's own thread.
    QThread* home = QThread::currentThread();
    QFuture<std::shared_ptr<Probe>> probed = QtConcurrent::run([source, project, settings, edge, cache, home] {
      auto p = std::make_shared<Probe>();
      p->found = QFileInfo(source).isFile();
      if (!p->found) return p;
      if (const std::optional<PickThumbPlace> place = pickThumbPlaceOf(source, edge, project, settings)) {
        p->json = place->json;
        p->name = place->name;
        p->cached = cache->open(place->folder, place->name);
        // A QObject can be moved away only by the thread it lives on, so the worker hands the file
        // over before it returns.
        if (p->cached) p->cached->moveToThread(home);
      }
      return p;
    });
    const std::shared_ptr<Probe> probe = co_await probed;
    if (!probe->found) {
      memo_.forgetPhoto(*projectId, *imageId);
      co_return answer->text(Status::NotFound, "file");
    }
    // A watermarked thumbnail is kept for two minutes instead of an hour, so changed watermark
    // settings reach browsers sooner.
    const PickHttpHeaders headers{{"Content-Type", "image/jpeg"},
                                  {"Cache-Control", watermarked ? "public, max-age=120" : "public, max-age=3600"}};
    // Remembered when the cache file was really opened. A thumbnail about to be made has no such
    // file yet, so any older entry is dropped, and the next request that finds the file remembers
    // it.
    if (probe->cached) {
      const QString cachePath = PickThumbCache::pathOf(cacheFolder, probe->name);
      memo_.rememberPhoto(*projectId, *imageId, stamp, readAtMs, {cachePath, QFile::encodeName(cachePath), headers});
    } else {
      memo_.forgetPhoto(*projectId, *imageId);
    }
    // Tested after the memo is updated, so the reads are of use to later guests even when this one
    // has left, and before the engine is asked for work.
    if (!answer->connected()) co_return;
    if (probe->cached) co_return answer->stream(Status::Ok, headers, std::move(probe->cached));
    QByteArray jpeg;
    try {
      QFuture<QByteArray> made = makeThumbOnce(source, edge, probe->json, cacheFolder, probe->name);
      jpeg = co_await made;
    } catch (const std::exception& e) {
      const QString why = QString::fromUtf8(e.what());
      qWarning().noquote() << QStringLiteral("[PickHttp] 缩略图生成失败: ") + why;
      // The body depends on whether the error text contains this word, so rewording the engine's
      // message changes the answer from "watermark" to "resize".
      co_return answer->text(Status::InternalServerError, why.contains(QStringLiteral("水印")) ? "watermark" : "resize");
    }
    answer->send(Status::Ok, headers, jpeg);
  } catch (const std::exception& e) {
    // serveThumb does not keep the task, so an exception leaving this frame would go unseen and
    // the guest would get no answer.
    qWarning().noquote() << QStringLiteral("[PickHttp] 缩略图请求失败: ") + QString::fromUtf8(e.what());
    answer->text(Status::InternalServerError, "server");
  }
}

// Gives all requests for the same cache file one shared job. The path is the key: the first caller
// starts the job and puts its future in making_, later ones get a copy of that future and so the
// same bytes or the same exception.
QFuture<QByteArray> PickWebRoutes::makeThumbOnce(QString source, int edge, QString json, QString folder, QString name) {
  const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
  if (!path.isEmpty()) {
    if (auto it = making_.constFind(path); it != making_.cend()) return *it;
  }
  QFuture<QByteArray> made = makeAndStoreThumb(source, edge, json, folder, name).future();
  // Ended already (a failure before any wait) or made for no cache file.
  if (path.isEmpty() || made.isFinished()) return made;
  making_.insert(path, made);
  return made;
}

AsyncTask<QByteArray> PickWebRoutes::makeAndStoreThumb(QString source, int edge, QString json, QString folder,
                                                       QString name) {
  const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
  // Every waiting request is answered from this one job, so it runs even
  // when the guest that asked first has gone.
  // Guarded: a frame ended with its owner is destroyed after it.
  struct Forget {
    QPointer<PickWebRoutes> self;
    QString path;
    // Runs on any way out, exceptions included. The entry therefore stays until the file has been
    // stored, and a request that comes during the write joins this job instead of making the
    // picture again.
    ~Forget() {
      if (self && !path.isEmpty()) self->making_.remove(path);
    }
  } forget{this, path};
  // A copy of the pointer keeps the gate alive for this frame, even if the owner is destroyed
  // during a wait.
  const std::shared_ptr<PickEngineJobGate> gate = gate_;
  QFuture<void> slot = gate->acquire();
  co_await slot;
  QByteArray jpeg;
  {
    // The inner block ends the slot's life before the disk write, so the next engine job does not
    // wait for storing.
    PickEngineJobSlot held(gate);
    QFuture<QByteArray> made = make_thumb_(source, quint32(edge), 82, json);
    jpeg = co_await made;
  }
  if (folder.isEmpty()) co_return jpeg;
  const std::shared_ptr<PickThumbCache> cache = thumb_cache_;
  QFuture<QString> stored = QtConcurrent::run([cache, folder, name, jpeg] {
    QString error;
    // An empty string stands for success. A failure without a message gets a placeholder text, or
    // it would be taken for success below.
    return cache->store(folder, name, jpeg, &error) ? QString() : (error.isEmpty() ? QStringLiteral("未知原因") : error);
  });
  const QString error = co_await stored;
  // The flag is exchanged on a failure and not on success, so the first failure is logged and
  // later ones stay quiet. The picture is returned either way.
  if (!error.isEmpty() && !std::exchange(store_failure_logged_, true)) {
    qWarning().noquote() << QStringLiteral("[PickHttp] 缩略图缓存无法写入，改为每次生成: ") + error;
  }
  co_return jpeg;
}

// Runs the four delivery calls: meta, list, preview and file. Cheap checks of the query come
// first, then the token, and the root path is read from the database after the token holds. Each
// refusal ends the coroutine with an error code for the page.
AsyncTask<void> PickWebRoutes::deliver(std::shared_ptr<PickHttpAnswer> answer, QString route, QUrlQuery query) {
  try {
    // meta and list may come without rel; preview and file need one to name their file.
    const bool needsRel = route == QLatin1String("preview") || route == QLatin1String("file");
    const std::optional<qint64> projectId = PickServerService::parseProjectId(queryText(query, "projectId"));
    const QString rel = queryText(query, "rel");
    if (!projectId || (needsRel && rel.isEmpty())) co_return sendDeliverError(*answer, Status::BadRequest, "bad_query");
    if (route == QLatin1String("preview") && !isDeliverPreviewImageRel(rel)) {
      co_return sendDeliverError(*answer, Status::BadRequest, "not_image");
    }
    QFuture<bool> checked = service_.validateDeliveryToken(*projectId, queryText(query, "t"));
    if (!co_await checked) co_return sendDeliverError(*answer, Status::Forbidden, "forbidden");
    QFuture<std::optional<QString>> readRoot = projects_.getRemoteDeliveryRootPath(*projectId);
    const std::optional<QString> root = co_await readRoot;
    if (!root || root->trimmed().isEmpty()) co_return sendDeliverError(*answer, Status::BadRequest, "no_root");

    if (route == QLatin1String("meta")) {
      QFuture<std::optional<PpProject>> readProject = projects_.getProject(*projectId);
      const std::optional<PpProject> project = co_await readProject;
      // The root is copied into the worker, as it must not depend on this frame. Both tests touch
      // the disk, so they are made together in one trip.
      QFuture<std::pair<bool, bool>> probed = QtConcurrent::run([r = *root] {
        return std::make_pair(isRefusedDeliveryRoot(r), QFileInfo(r).isDir());
      });
      const std::pair<bool, bool> state = co_await probed;
      if (state.first) co_return sendDeliverError(*answer, Status::BadRequest, "no_root");
      if (!state.second) co_return sendDeliverError(*answer, Status::BadRequest, "root_missing");
      JsonTextWriter w;
      // cleanPath drops a trailing slash first: "/data/out/" gives "out", where fileName() alone
      // would give an empty name.
      w.beginObject()
          .field("projectName", project ? project->name : QString())
          .field("rootName", QFileInfo(QDir::cleanPath(*root)).fileName())
          .endObject();
      co_return sendDeliverJson(*answer, w.take());
    }

    struct Probe {
      bool refused = false;
      DeliveryTarget target;
      QList<DeliveryEntry> entries;
    };
    const bool listing = route == QLatin1String("list");
    // One trip to a worker does the root test, the target test and, for list, the reading of the
    // folder. A refused root returns before rel is looked at.
    QFuture<Probe> probed = QtConcurrent::run([r = *root, rel, listing] {
      Probe p;
      p.refused = isRefusedDeliveryRoot(r);
      if (p.refused) return p;
      p.target = inspectDeliveryTarget(r, rel);
      if (listing && p.target.kind == DeliveryTarget::kFolder) p.entries = listDeliveryFolder(p.target.path);
      return p;
    });
    const Probe probe = co_await probed;
    if (probe.refused) co_return sendDeliverError(*answer, Status::BadRequest, "no_root");
    const DeliveryTarget& target = probe.target;
    if (target.kind == DeliveryTarget::kBadPath) co_return sendDeliverError(*answer, Status::BadRequest, "bad_path");
    if (target.kind == DeliveryTarget::kNotFound) co_return sendDeliverError(*answer, Status::NotFound, "not_found");

    if (listing) {
      if (target.kind != DeliveryTarget::kFolder) co_return sendDeliverError(*answer, Status::NotFound, "not_found");
      const qint64 total = probe.entries.size();
      const qint64 offset = std::max<qint64>(0, queryInt(query, "offset", 0));
      qint64 limit = queryInt(query, "limit", 80);
      // Together with the next line: limit=0 becomes 80, 500 becomes 200, and a missing limit is
      // 80. An offset of -5 was already raised to 0.
      if (limit < 1) limit = 80;
      limit = std::min<qint64>(limit, 200);
      JsonTextWriter w;
      w.beginObject().key("entries").beginArray();
      // i < total is tested first, so offset + limit is not computed for an offset past the end.
      // Such a request gets an empty array with the true total.
      for (qint64 i = offset; i < total && i < offset + limit; ++i) {
        const DeliveryEntry& e = probe.entries[i];
        w.beginObject()
            .field("name", e.name)
            .field("isDir", e.isDir)
            .field("size", e.size)
            .field("mtimeMs", e.mtimeMs)
            .endObject();
      }
      // Sends back the offset and limit really used, so the page can work out its next step even
      // when its own numbers were changed.
      w.endArray().field("total", total).field("offset", offset).field("limit", limit).endObject();
      co_return sendDeliverJson(*answer, w.take());
    }

    if (target.kind == DeliveryTarget::kFolder) co_return sendDeliverError(*answer, Status::BadRequest, "not_file");
    if (route == QLatin1String("preview")) {
      // Waited for inside the try, so an exception from the preview is also answered by the catch
      // below.
      QFuture<void> previewed = deliverPreview(answer, target.path, rel, target.size);
      co_await previewed;
      co_return;
    }
    const QString download = queryText(query, "download");
    deliverFile(*answer, target.path, rel, target.size,
                download == QLatin1String("1") || download == QLatin1String("true"));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PickHttp] 交付请求失败: ") + QString::fromUtf8(e.what());
    answer->text(Status::InternalServerError, "server");
  }
}

AsyncTask<void> PickWebRoutes::deliverPreview(std::shared_ptr<PickHttpAnswer> answer, QString path, QString rel,
                                              qint64 size) {
  const bool svg = isSvgRel(rel);
  // The size from the probe is compared before the file is opened, so a file over the limit costs
  // neither memory nor an engine slot.
  if (size > (svg ? kDeliverPreviewSvgMax : kDeliverPreviewMax)) {
    co_return sendDeliverError(*answer, Status::PayloadTooLarge, "too_large");
  }
  // An SVG is sent as it is and needs no slot at the gate; the other kinds are turned into a JPEG
  // by the engine.
  if (svg) {
    QFuture<std::optional<QByteArray>> read = QtConcurrent::run([path]() -> std::optional<QByteArray> {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
      return f.read(kDeliverPreviewSvgMax + 1);
    });
    const std::optional<QByteArray> bytes = co_await read;
    if (!bytes) co_return sendDeliverError(*answer, Status::NotFound, "not_found");
    // An SVG may carry scripts: sandboxed, it runs none on the page's origin.
    co_return answer->send(Status::Ok,
                           {{"Content-Type", "image/svg+xml; charset=utf-8"},
                            {"Cache-Control", "private, max-age=300"},
                            {"Content-Security-Policy", "sandbox"}},
                           *bytes);
  }
  std::optional<QByteArray> jpeg;
  try {
    QFuture<std::optional<QByteArray>> made = gatedEngineJob(answer, [this, path] { return make_preview_(path, 512, 82); });
    jpeg = co_await made;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PickHttp] 交付预览生成失败: ") + QString::fromUtf8(e.what());
    co_return answer->text(Status::InternalServerError, "preview");
  }
  // None means the guest left while the job waited for its slot, so there is nobody to answer.
  if (!jpeg) co_return;
  answer->send(Status::Ok, {{"Content-Type", "image/jpeg"}, {"Cache-Control", "private, max-age=300"}}, *jpeg);
}

// Runs an engine job for one guest's answer. The job comes as a function, not as a future, because
// a future would mean that the work had begun before the gate let it in.
AsyncTask<std::optional<QByteArray>> PickWebRoutes::gatedEngineJob(std::shared_ptr<PickHttpAnswer> answer,
                                                                   std::function<QFuture<QByteArray>()> job) {
  const std::shared_ptr<PickEngineJobGate> gate = gate_;
  QFuture<void> slot = gate->acquire();
  co_await slot;
  // Held by the frame until it ends, so the slot covers the whole job and is also let go when the
  // guest has left or the job throws.
  PickEngineJobSlot held(gate);
  // Tested after the wait, which can be long. Unlike a thumbnail job, which several requests may
  // share, this one serves a single answer and can be skipped when its guest is gone.
  if (!answer->connected()) co_return std::nullopt;
  QFuture<QByteArray> made = job();
  co_return co_await made;
}

void PickWebRoutes::deliverFile(PickHttpAnswer& answer, const QString& path, const QString& rel, qint64 size,
                                bool download) {
  // SVG files have a limit of their own, here as in the preview, and a file exactly at the limit
  // still passes.
  if (size > (isSvgRel(rel) ? kDeliverFileSvgMax : kDeliverFileMax)) {
    return sendDeliverError(answer, Status::PayloadTooLarge, "too_large");
  }
  auto file = std::make_unique<QFile>(path);
  // Opened before any header is sent, so a file that vanished since the probe can still be
  // answered with 404.
  if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return sendDeliverError(answer, Status::NotFound, "not_found");
  PickHttpHeaders headers{{"Content-Type", deliverOriginalMime(rel)}, {"Cache-Control", "private, max-age=120"}};
  // The original SVG could run scripts when opened directly, so it gets the same sandbox as its
  // preview.
  if (isSvgRel(rel)) headers.append(qMakePair(QByteArrayLiteral("Content-Security-Policy"), QByteArrayLiteral("sandbox")));
  // Without download there is no Content-Disposition, which leaves the browser free to show the
  // file in place.
  if (download) headers.append(qMakePair(QByteArrayLiteral("Content-Disposition"), deliverAttachmentHeader(rel)));
  // The open file passes to the answer, which reads from it after this function returns, so it
  // must not be a local object.
  answer.stream(Status::Ok, headers, std::move(file));
}

}  // namespace zv

#include "moc_pick_web_routes.cpp"
