// The HTTP port's routes: page files, watermarked thumbnails and the
// delivery folder. Every answer is written after its reads and engine job,
// and only while the guest is still connected; a thumbnail already cached
// is answered from what is remembered of its project (PickThumbMemo)
// without either.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "service/model/async_task.h"
#include "service/pick_server/pick_engine_job_gate.h"
#include "service/pick_server/pick_thumb_cache.h"
#include "service/pick_server/pick_thumb_memo.h"
#include "service/pick_server/pick_web_files.h"

namespace zv {

class AppDatabase;
class PickHttpAnswer;
class PickHttpServer;
class PickServerService;

// The 12-key watermark configuration of engine operation 108, keys in the
// engine's order; `imagePath` only for an image watermark whose file exists.
QByteArray pickThumbWatermarkJson(const PpPickRules& rules, const std::optional<QString>& imagePath);

// Limits of the delivery routes (a file strictly larger is refused).
inline constexpr qint64 kDeliverPreviewSvgMax = 512 * 1024;
inline constexpr qint64 kDeliverPreviewMax = 48ll * 1024 * 1024;
inline constexpr qint64 kDeliverFileSvgMax = 8ll * 1024 * 1024;
inline constexpr qint64 kDeliverFileMax = 256ll * 1024 * 1024;

bool isDeliverPreviewImageRel(const QString& rel);
QByteArray deliverOriginalMime(const QString& rel);
// The Content-Disposition of a download: the name percent-encoded as a URI
// component.
QByteArray deliverAttachmentHeader(const QString& rel);

class PickWebRoutes : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  using ThumbMaker = std::function<QFuture<QByteArray>(QString, quint32, quint8, QString)>;
  using PreviewMaker = std::function<QFuture<QByteArray>(QString, quint32, quint8)>;

  PickWebRoutes(PickServerService& service, AppDatabase& db, QObject* parent = nullptr);
  void install(PickHttpServer& http);
  // Whether `request` carries a project's pick or delivery link that holds
  // now (its token in "t", the project in "projectId" or in the page's path).
  QFuture<bool> showsLink(const PickHttpRequest& request);

  // Seams: another page folder (a build without pages), other engine calls.
  void setWebRoot(QString root) { web_root_ = std::move(root); }
  void setThumbMaker(ThumbMaker maker) { make_thumb_ = std::move(maker); }
  void setPreviewMaker(PreviewMaker maker) { make_preview_ = std::move(maker); }
  void setThumbCache(std::shared_ptr<PickThumbCache> cache) { thumb_cache_ = std::move(cache); }
  PickEngineJobGate& engineGate() { return *gate_; }
  // Thumbnail requests that read the database and the disk so far.
  int thumbLookups() const { return thumb_lookups_; }

 private:
  bool servePage(const QString& path, PickHttpAnswer& answer, const QString& prefix);
  // A thumbnail answered from memory alone (a refused token, or a cached
  // file); false, with the responder untouched, when the memory does not
  // know.
  bool answerRemembered(const QUrlQuery& query, PickHttpResponder& responder);
  // From memory when it knows; else one request of the same photo and
  // token reads the database and the disk at a time, and those that come
  // meanwhile wait for it, then are served as if they came after it.
  void serveThumb(const QUrlQuery& query, PickHttpResponder responder);
  void serveThumbsWaitingOn(const QString& key);
  AsyncTask<void> thumb(std::shared_ptr<PickHttpAnswer> answer, QUrlQuery query);
  // The thumbnail made once for every request of `path` (its cache file)
  // that comes while it is made, then stored; one that cannot be stored is
  // still served.
  QFuture<QByteArray> makeThumbOnce(QString source, int edge, QString json, QString folder, QString name);
  AsyncTask<QByteArray> makeAndStoreThumb(QString source, int edge, QString json, QString folder, QString name);
  AsyncTask<void> deliver(std::shared_ptr<PickHttpAnswer> answer, QString route, QUrlQuery query);
  AsyncTask<void> deliverPreview(std::shared_ptr<PickHttpAnswer> answer, QString path, QString rel, qint64 size);
  // One engine job behind the gate; none when the guest left meanwhile.
  // The engine's failure reaches the caller.
  AsyncTask<std::optional<QByteArray>> gatedEngineJob(std::shared_ptr<PickHttpAnswer> answer,
                                                      std::function<QFuture<QByteArray>()> job);
  void deliverFile(PickHttpAnswer& answer, const QString& path, const QString& rel, qint64 size, bool download);

  PickServerService& service_;
  PpProjectRepository projects_;
  PpImageRepository images_;
  PpSettingsRepository settings_;
  std::shared_ptr<PickEngineJobGate> gate_ = std::make_shared<PickEngineJobGate>();
  QString web_root_ = QString::fromLatin1(kPickWebRoot);
  std::shared_ptr<PickThumbCache> thumb_cache_ = std::make_shared<PickThumbCache>();
  std::shared_ptr<PickRowChanges> changes_;
  PickThumbMemo memo_;
  QHash<QString, QFuture<QByteArray>> making_;  // by cache file path
  struct WaitingThumb {
    QUrlQuery query;
    PickHttpResponder responder;
  };
  // By project, photo and token: the requests waiting on the one that reads.
  QHash<QString, QList<WaitingThumb>> thumb_waiting_;
  int thumb_lookups_ = 0;
  bool store_failure_logged_ = false;
  ThumbMaker make_thumb_;
  PreviewMaker make_preview_;
};

}  // namespace zv
