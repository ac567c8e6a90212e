#pragma once

#include <QString>

#include <exception>

namespace zv::jigsaw {

// The text a jigsaw failure shows: the engine's own text, or the store's
// Chinese one; "未知错误" for anything else.
QString jigsawFailureText(const std::exception_ptr& failure);

}  // namespace zv::jigsaw
