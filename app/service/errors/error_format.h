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
// text never holds an exception's class name, an engine tag or "detail=",
// and a text in no words of the user's (a library's English) is replaced
// by the generic one, and logged.
// Every info bar, dialog and toast that reports a failure takes it from here.
QString formatUserError(const std::exception& error);
QString formatUserError(const std::exception_ptr& error);
// An error that reached us as text only (a progress record's message, an
// engine reply): the same user text.
QString formatUserErrorText(const QString& text);
// prefix + the user text ("导出失败: " + ...).
QString formatUserError(const QString& prefix, const std::exception& error);
QString formatUserError(const QString& prefix, const std::exception_ptr& error);

// The user's text of a failure of [whatFailed], the user's own words for
// it ("无法读取 a.jpg", "长图导出失败"), for callers whose error may not say
// what failed: an engine text keeps the causes it chains after what it
// names, each in the user's words; a text that names nothing in them (a
// bare system cause, a library's or an exception's English) reads
// "[whatFailed]：<cause in Chinese>", or [whatFailed] alone where the cause
// is not known here, the English text itself going to the log only.
QString formatUserFailure(const QString& whatFailed, const std::exception_ptr& error);
QString formatUserFailureText(const QString& whatFailed, const QString& text);

// The SQLite exception part ("SqliteException(1555): … )") or SQLite's
// read-only message out of a longer text; the text itself otherwise.
QString shortSqliteMessage(const QString& text);
// Replaces texts naming engine internals with the fixed user texts; cuts a
// Windows version text to 220 characters.
QString sanitizeTechnicalMessage(const QString& text);
bool errorSuggestsGpuIssue(const QString& text);

}  // namespace zv
