// What the thumbnail route keeps in memory of each project, so that a
// thumbnail already on disk is answered without the database or a worker
// thread: the project's current pick token with its expiry, and for each
// photo asked for, its cache file and the answer's headers (which follow the
// watermark settings). Each holds until the rows it was read from change
// (PickRowChanges); what was read from the disk (the photo's and the
// watermark picture's size and time) is looked at again after kRecheckMs.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include "data/pick_photo/pp_project.h"
#include "service/pick_server/transport/pick_http_connection.h"

namespace zv {

class PickRowChanges;

class PickThumbMemo {
 public:
  static constexpr qint64 kRecheckMs = 1000;
  // Photos kept per project; past this the project's are dropped together.
  static constexpr int kMaxPhotos = 20000;

  struct Photo {
    QString cachePath;
    QByteArray nativePath;
    PickHttpHeaders headers;
  };
  enum class Verdict { kUnknown, kRefused, kCached };
  struct Lookup {
    Verdict verdict = Verdict::kUnknown;
    const Photo* photo = nullptr;  // valid until the memo changes
  };

  explicit PickThumbMemo(std::shared_ptr<PickRowChanges> changes) : changes_(std::move(changes)) {}

  // kRefused: the token is not the project's current one (or none is);
  // kCached: it is, and the photo's cached thumbnail is known. What is due
  // to be read again is read by one asker at a time: the first is told
  // kUnknown, those after it are answered from what is kept until it is
  // remembered anew (a second at most). A burst of thousands would
  // otherwise each read it, all at once.
  Lookup find(qint64 projectId, qint64 imageId, const QString& token, qint64 nowMs);
  // [current]: the project's token while it holds, none when none does
  // (kept only for a project already remembered); [stamp] and [nowMs]
  // taken before it was read.
  void rememberToken(qint64 projectId, quint64 stamp, qint64 nowMs, const std::optional<PpRemoteTokenRow>& current);
  // [checkedAtMs]: when the files it depends on were last looked at.
  void rememberPhoto(qint64 projectId, qint64 imageId, quint64 stamp, qint64 checkedAtMs, Photo photo);
  void forgetPhoto(qint64 projectId, qint64 imageId);

 private:
  static constexpr qint64 kNotRereading = -1;
  struct KeptPhoto {
    quint64 stamp = 0;
    qint64 checkedAtMs = 0;
    qint64 rereadSinceMs = kNotRereading;
    Photo photo;
  };
  struct Project {
    quint64 stamp = 0;
    qint64 checkedAtMs = 0;
    qint64 rereadSinceMs = kNotRereading;
    std::optional<QString> token;
    std::optional<qint64> expiresAtMs;
    QHash<qint64, KeptPhoto> photos;
  };

  // Whether what was read at `checkedAtMs` still holds at `nowMs`; when it
  // is due, the first to ask rereads it (from `rereadSinceMs` on).
  static bool holds(qint64 checkedAtMs, qint64& rereadSinceMs, qint64 nowMs);

  std::shared_ptr<PickRowChanges> changes_;
  QHash<qint64, Project> projects_;
};

}  // namespace zv
