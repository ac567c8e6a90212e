#pragma once

#include <QString>

#include <exception>

namespace zv {

inline constexpr const char* kResourcesIncompleteText =
    "AI 资源不完整，请连接网络后重新启动应用；若仍失败，请重新安装应用";
inline constexpr const char* kGenericErrorText = "未知错误，请重试";
inline constexpr const char* kReadonlyDatabaseText =
    "本地数据库无法写入（只读）。\n处理办法：\n1. 打开「文档\\zorvik_ai」文件夹，右键 → 属性 → 取消「只读」\n"
    "2. 若由 OneDrive 同步，右键文件夹选择「始终保留在此设备上」\n3. 确认当前用户对「文档」文件夹有完全控制权限";

// The one Chinese text a user sees for an error: database problems with
// their advice, tagged AI-engine failures with their message, everything
// else shortened and stripped of technical content.
QString formatUserError(const std::exception& error);
QString formatUserError(const std::exception_ptr& error);

// The SQLite exception part ("SqliteException(1555): … )") or SQLite's
// read-only message out of a longer text; the text itself otherwise.
QString shortSqliteMessage(const QString& text);
// Replaces texts naming engine internals with the fixed user texts; cuts a
// Windows version text to 220 characters.
QString sanitizeTechnicalMessage(const QString& text);
bool errorSuggestsGpuIssue(const QString& text);

}  // namespace zv
