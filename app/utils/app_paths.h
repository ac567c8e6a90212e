#pragma once

#include <QString>

namespace zv {

// The kinds of project that keep a folder under the application data
// folder; smart-pick projects only have name-based folders.
enum class ProjectKind { Fc, Ogp, Gpr, Ip, Pm, Pr, Pp, Sp };

// Names every project folder under `<data root>/zorvik_ai`. Operations that
// need the data root use the remembered one, else resolve it on the calling
// thread (FileSystemError when none is writable). Deletions never leave
// their kind's projects root and never fail.
class AppPaths {
 public:
  // `<data root>/zorvik_ai`.
  static QString appDataFolder();
  static QString projectsRoot(ProjectKind kind);
  // Creates the root and its parents; FileSystemError on failure.
  static void ensureProjectsRootExists(ProjectKind kind);
  // `<projects root>/<sanitised name>`, the form older projects use.
  static QString legacyProjectPath(ProjectKind kind, const QString& name);
  // `<projects root>/<prefix>_<id>`; not for smart-pick projects.
  static QString projectPathById(ProjectKind kind, qint64 id);
  // The id-based folder when it exists, else the legacy one when that
  // exists, else the (new) id-based folder.
  static QString resolveProjectPath(ProjectKind kind, qint64 id, const QString& name);
  static bool isIdBasedProjectPath(ProjectKind kind, const QString& path);
  static void deleteProjectDataDirByNameIfExists(ProjectKind kind, const QString& name);
  static void deleteProjectDataDirByIdIfExists(ProjectKind kind, qint64 id);
  static void deleteProjectDirAtPathIfExists(ProjectKind kind, const QString& path);

  // Windows-safe folder name: reserved characters and control characters
  // become "_", white space runs one "_", outer dots go, device names get
  // a "_" in front, at most 200 UTF-16 units; "project" when nothing is left.
  static QString sanitizeProjectDirName(const QString& name);
  // Whether the normalised path's last segment is `prefix` and digits.
  static bool isIdBasedProjectDir(const QString& path, const QString& prefix);
  // Deletes the folder with its content when it exists, then creates it
  // empty (with parents); FileSystemError on failure.
  static void prepareFreshProjectDirectory(const QString& folder);
  // Deletes `target` with its content only when it lies strictly inside
  // `root`; a refused target or a failure is logged, never raised.
  static void deleteProjectDirWithinRoot(const QString& root, const QString& target);

  static QString ipProjectCacheDir(const QString& projectFolder);
  static QString ipProjectEditsDir(const QString& projectFolder);
  static void ensureIpProjectSubdirs(const QString& projectFolder);
  static void ensurePmProjectSubdirs(const QString& projectFolder);
  static QString getGprIdPhotosDir(const QString& projectFolder);
  static QString getPpProjectWatermarkDir(qint64 id, const QString& name);
  // The data folders of a new pick project: the id-based folder and its
  // watermark folder, never a same-named project's folder.
  static void ensurePpProjectDataDirs(qint64 id);
  static QString getPickPresetWatermarkDir(qint64 presetId);

  // fc
  static QString getDefaultProjectsRoot() { return projectsRoot(ProjectKind::Fc); }
  static void ensureProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Fc); }
  static QString getProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Fc, name); }
  static QString getFcProjectPathById(qint64 id) { return projectPathById(ProjectKind::Fc, id); }
  static QString resolveFcProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Fc, id, name); }
  static bool isFcProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Fc, path); }
  static void deleteFcProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Fc, name); }
  static void deleteFcProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Fc, id); }
  static void deleteFcProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Fc, path); }
  // ogp
  static QString getDefaultOgpProjectsRoot() { return projectsRoot(ProjectKind::Ogp); }
  static void ensureOgpProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Ogp); }
  static QString getOgpProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Ogp, name); }
  static QString getOgpProjectPathById(qint64 id) { return projectPathById(ProjectKind::Ogp, id); }
  static QString resolveOgpProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Ogp, id, name); }
  static bool isOgpProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Ogp, path); }
  static void deleteOgpProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Ogp, name); }
  static void deleteOgpProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Ogp, id); }
  static void deleteOgpProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Ogp, path); }
  // gpr
  static QString getDefaultGprProjectsRoot() { return projectsRoot(ProjectKind::Gpr); }
  static void ensureGprProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Gpr); }
  static QString getGprProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Gpr, name); }
  static QString getGprProjectPathById(qint64 id) { return projectPathById(ProjectKind::Gpr, id); }
  static QString resolveGprProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Gpr, id, name); }
  static bool isGprProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Gpr, path); }
  static void deleteGprProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Gpr, name); }
  static void deleteGprProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Gpr, id); }
  static void deleteGprProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Gpr, path); }
  // ip
  static QString getDefaultIpProjectsRoot() { return projectsRoot(ProjectKind::Ip); }
  static void ensureIpProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Ip); }
  static QString getIpProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Ip, name); }
  static QString getIpProjectPathById(qint64 id) { return projectPathById(ProjectKind::Ip, id); }
  static QString resolveIpProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Ip, id, name); }
  static bool isIpProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Ip, path); }
  static void deleteIpProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Ip, name); }
  static void deleteIpProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Ip, id); }
  static void deleteIpProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Ip, path); }
  // pm
  static QString getDefaultPmProjectsRoot() { return projectsRoot(ProjectKind::Pm); }
  static void ensurePmProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Pm); }
  static QString getPmProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Pm, name); }
  static QString getPmProjectPathById(qint64 id) { return projectPathById(ProjectKind::Pm, id); }
  static QString resolvePmProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Pm, id, name); }
  static bool isPmProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Pm, path); }
  static void deletePmProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Pm, name); }
  static void deletePmProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Pm, id); }
  static void deletePmProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Pm, path); }
  // pr
  static QString getDefaultPrProjectsRoot() { return projectsRoot(ProjectKind::Pr); }
  static void ensurePrProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Pr); }
  static QString getPrProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Pr, name); }
  static QString getPrProjectPathById(qint64 id) { return projectPathById(ProjectKind::Pr, id); }
  static QString resolvePrProjectPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Pr, id, name); }
  static bool isPrProjectIdBasedPath(const QString& path) { return isIdBasedProjectPath(ProjectKind::Pr, path); }
  static void deletePrProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Pr, name); }
  static void deletePrProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Pr, id); }
  static void deletePrProjectDirAtPathIfExists(const QString& path) { deleteProjectDirAtPathIfExists(ProjectKind::Pr, path); }
  // pp
  static QString getDefaultPpProjectsRoot() { return projectsRoot(ProjectKind::Pp); }
  static void ensurePpProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Pp); }
  static QString getPpProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Pp, name); }
  static QString getPpProjectPathById(qint64 id) { return projectPathById(ProjectKind::Pp, id); }
  static QString resolvePpProjectDataPath(qint64 id, const QString& name) { return resolveProjectPath(ProjectKind::Pp, id, name); }
  static void deletePpProjectDataDirByNameIfExists(const QString& name) { deleteProjectDataDirByNameIfExists(ProjectKind::Pp, name); }
  static void deletePpProjectDataDirByIdIfExists(qint64 id) { deleteProjectDataDirByIdIfExists(ProjectKind::Pp, id); }
  // sp
  static QString getDefaultSpProjectsRoot() { return projectsRoot(ProjectKind::Sp); }
  static void ensureSpProjectsRootExists() { ensureProjectsRootExists(ProjectKind::Sp); }
  static QString getSpProjectPath(const QString& name) { return legacyProjectPath(ProjectKind::Sp, name); }
};

}  // namespace zv
