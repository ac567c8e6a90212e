// File and folder failures in the user's words. The engine and the system
// end such a text with the system's own English cause, as in
// "无法读取图像 /photos/p2a.jpg: No such file or directory (os error 2)";
// the user reads "无法读取图像 p2a.jpg：文件不存在".
#pragma once

#include <QString>

#include <optional>

namespace zv {

// The Chinese cause of the system's error number [code] (errno), or of its
// English text; none for one it does not know.
std::optional<QString> chineseIoCause(std::optional<int> code, const QString& englishText);

// [text] with a trailing system cause in Chinese and a path before it cut
// to the file's name. The cause is read by its error number where the text
// gives one ("(os error 13)", "(errno = 13)"), else by its English words,
// bare, after a colon or in brackets after what failed ("（Permission
// denied）"), and in the standard library's file errors ("filesystem error:
// …: Permission denied [/p/a.jpg]" reads "a.jpg：没有权限"); a library's
// English sentence unknown here is left out after what failed, and its
// English words before a known cause too. Any other text unchanged.
QString withChineseIoCause(const QString& text);

}  // namespace zv
