// The maker's main desktop program on this computer: where to look for it
// and how to start it. Both places are settings (environment, else storage
// key, else the default): an install location (the program file itself or
// the folder holding it) and the program's file names, searched there and
// then on PATH.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

inline constexpr const char* kMainProgramPathEnv = "ZV_MAIN_PROGRAM_PATH";
inline constexpr const char* kMainProgramPathKey = "main_program_path";
inline constexpr const char* kDefaultMainProgramPath = "/opt/zorvik";
// File names separated by "," or ";".
inline constexpr const char* kMainProgramNamesEnv = "ZV_MAIN_PROGRAM_NAMES";
inline constexpr const char* kMainProgramNamesKey = "main_program_names";
inline constexpr const char* kDefaultMainProgramNames = "zorvik;zorvik-desktop";

// The configured names that are plain file names; anything holding a path
// separator or naming a folder ("." or "..") is dropped.
QStringList mainProgramNames();
// Absolute paths of executable files, in the order they are tried: the
// install location, then each name on PATH. Duplicates removed.
QStringList findMainProgramCandidates();
// Starts the first candidate that starts, detached, without arguments and
// without a shell, in its own folder. The path it started, or none.
std::optional<QString> startLocalMainProgram();

}  // namespace zv
