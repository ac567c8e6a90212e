#pragma once

// One SVG document from the address a template names: https, or http to a
// loopback host only; a 2xx status; at most kMaxSvgDocumentBytes; valid
// UTF-8. Failures are std::runtime_error with a Chinese text.

#include <QFuture>
#include <QString>

namespace zv::jigsaw {

inline constexpr qint64 kMaxSvgDocumentBytes = 16 << 20;

QFuture<QString> fetchSvgDocument(const QString& url);

}  // namespace zv::jigsaw
