// One POST to an outside image service with our own time limits and a cap on
// the reply size. Runs on the event loop of the calling thread.
#pragma once

#include "service/ai_image/providers/ai_image_provider.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace zv {

// Replies beyond this many bytes are cut off and fail.
inline constexpr qint64 kAiImageMaxReplyBytes = 64LL * 1024 * 1024;

struct AiHttpReply {
  int status = 0;
  QByteArray body;
};

// Any reply with a status completes (whatever the status). Without one the
// future fails with an exception whose text is "ClientException: " + the
// transport's message, "TimeoutException: …" when a limit ran out, or the
// reply-size message. A URL that is neither https nor http to this machine
// fails before anything is sent. `multipart` (when given) becomes the body
// and is owned by the reply.
QFuture<AiHttpReply> aiImageHttpPost(QNetworkAccessManager* manager, const QNetworkRequest& request,
                                     const QByteArray& body, QHttpMultiPart* multipart,
                                     const AiImageHttpTimeouts& timeouts, qint64 maxReplyBytes = kAiImageMaxReplyBytes);

}  // namespace zv
