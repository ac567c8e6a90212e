// The check of the image an outside service answers a region edit with,
// before it is stored as a patch and decoded again with every redraw.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

inline constexpr int kAiInpaintPatchMaxSide = 3840;
inline constexpr qint64 kAiInpaintPatchMaxBytes = 64LL * 1024 * 1024;

// None when the bytes are a JPEG, PNG or WebP (by their magic) of readable
// size, at most kAiInpaintPatchMaxSide pixels a side and
// kAiInpaintPatchMaxBytes long; else the user's message. Reads headers only.
std::optional<QString> aiInpaintPatchProblem(const QByteArray& bytes);

}  // namespace zv
