#pragma once

#include <QString>

namespace zv::fc {

// The person-name word lists shipped with the application (UTF-8 texts);
// empty when a list cannot be read.
QString chineseSurnameListText();
QString englishNameListText();

}  // namespace zv::fc
