// Whether a photo file is one the decoders take, from its header alone: a
// file named .jpg may hold text, nothing at all, or be out of reach.
// Opens and reads the file: call it on a worker.
#pragma once

#include <QString>

#include <optional>

namespace zv {

// Why [path] holds no JPEG or PNG the decoders read (its signature, then its
// size as the decoder reads it from the header), in the user's words:
// "文件不存在", "没有权限", "文件为空", "不是可识别的图片",
// "图片已损坏或格式不受支持", …; none when it does.
std::optional<QString> photoFileUnreadableReason(const QString& path);

}  // namespace zv
