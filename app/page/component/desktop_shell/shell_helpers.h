// Leaving the application: folders and files in the desktop's file manager.
#pragma once

#include <QString>

namespace zv {

// Opens [path] in the file manager; a failure writes "打开文件夹失败: " and the
// reason to the console, the caller is not told.
void openFolder(const QString& path);
// Shows the folder holding [path] (the file selected where the desktop can);
// a failure writes "打开文件失败: " and the reason to the console.
void revealFile(const QString& path);
// Folders and files then open through a child spawned without copying this
// process (off Windows); once, at start-up, before any other file handler.
void installFileOpener();
// [path] made absolute from the current directory, in native separators.
QString revealFilePath(const QString& path);

}  // namespace zv
