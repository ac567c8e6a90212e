#pragma once

#include <QString>

#include <exception>

namespace zv {

inline constexpr const char* kResourcesIncompleteText =
    "AI 资源不完整，请连接网络后重新启动应用；若仍失败，请重新安装应用";
inline constexpr const char* kGenericErrorText = "未知错误，请重试";
inline constexpr const char* kAiEnginePanicText = "AI 处理时发生内部错误，请重试";
inline constexpr const char* kReadonlyDatabaseText =
    "本地数据库无法写入（只读）。\n处理办法：\n1. 确认当前用户可以写入数据文件夹 zorvik_ai 及其中的文件（例如 chmod -R u+w）\n"
    "2. 若文件属于其他用户（例如曾以 sudo 启动本软件），请把所有者改回当前用户（chown）\n"
    "3. 确认数据文件夹所在磁盘没有以只读方式挂载，且仍有剩余空间";

// The one Chinese text a user sees for an error: database problems with
// their advice, tagged AI-engine failures with their message, everything
// else shortened and stripped of technical content. Whatever the error, the
// text never holds an exception's class name, an engine tag or "detail=".
// Every info bar, dialog and toast that reports a failure takes it from here.
QString formatUserError(const std::exception& error);
QString formatUserError(const std::exception_ptr& error);
// An error that reached us as text only (a progress record's message, an
// engine reply): the same user text.
QString formatUserErrorText(const QString& text);
// prefix + the user text ("导出失败: " + ...).
QString formatUserError(const QString& prefix, const std::exception& error);
QString formatUserError(const QString& prefix, const std::exception_ptr& error);

// The SQLite exception part ("SqliteException(1555): … )") or SQLite's
// read-only message out of a longer text; the text itself otherwise.
QString shortSqliteMessage(const QString& text);
// Replaces texts naming engine internals with the fixed user texts; cuts a
// Windows version text to 220 characters.
QString sanitizeTechnicalMessage(const QString& text);
bool errorSuggestsGpuIssue(const QString& text);

}  // namespace zv
