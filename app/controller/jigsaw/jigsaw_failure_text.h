#pragma once

#include <QString>

#include <exception>

namespace zv::jigsaw {

// The text a jigsaw failure shows, said of [whatFailed] ("无法生成长图")
// where the error names nothing in the user's words: the engine's words
// with their causes, the store's Chinese ones.
QString jigsawFailureText(const QString& whatFailed, const std::exception_ptr& failure);

}  // namespace zv::jigsaw
