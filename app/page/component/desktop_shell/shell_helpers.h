// Leaving the application: folders and files in the desktop's file manager.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zv {

// Why a folder or file cannot be shown: a title and a detail that names it,
// both in the user's words.
struct RevealFailure {
  QString title;   // "无法打开文件夹" or "无法显示文件"
  QString detail;  // what is wrong, with the path
};
// Told on the interface thread, only when nothing was shown.
using RevealFailed = std::function<void(const RevealFailure&)>;

// What keeps [path] from being shown, as a folder or as a file (then its
// folder opens): none when it exists and can be read. Asks the disk.
std::optional<RevealFailure> revealProblem(const QString& path, bool asFolder);

// Opens [path] in the file manager. A folder that is gone or cannot be read,
// or a desktop with no file manager that takes it, reaches [failed] (and the
// console, "打开文件夹失败: " and why).
void openFolder(const QString& path, RevealFailed failed = {});
// Shows the folder holding [path] (the file selected where the desktop can);
// a failure as above, "打开文件失败: " on the console.
void revealFile(const QString& path, RevealFailed failed = {});
// Folders and files then open through a child spawned without copying this
// process (off Windows); once, at start-up, before any other file handler.
void installFileOpener();
// [path] made absolute from the current directory, in native separators.
QString revealFilePath(const QString& path);

}  // namespace zv
