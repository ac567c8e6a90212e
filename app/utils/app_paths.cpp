/*
 * Builds the paths of project folders and creates or deletes the folders behind them. foldersOf()
 * gives each kind its root folder and id prefix; a path is then the data root, zorvik_ai, the
 * kind's root, and either prefix plus id or a sanitised name. No state is kept here: the data root
 * is asked for on each call, so a newly registered one applies at once. The deletions by kind all
 * pass through deleteProjectDirWithinRoot(), which checks that the target lies inside the root.
 */
#include "utils/app_paths.h"

#include "utils/data_errors.h"
#include "utils/app_documents_path.h"
#include "utils/export_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zv {

namespace {

// The prefix carries its own underscore, so the id is appended directly: Fc with id 7 gives
// projects/fc_7.
struct KindFolders {
  const char* root;
  const char* prefix;  // null: name-based folders only
};

KindFolders foldersOf(ProjectKind kind) {
  switch (kind) {
    case ProjectKind::Fc: return {"projects", "fc_"};
    case ProjectKind::Ogp: return {"ogp_projects", "ogp_"};
    case ProjectKind::Gpr: return {"gpr_projects", "gpr_"};
    case ProjectKind::Ip: return {"ip_projects", "ip_"};
    case ProjectKind::Pm: return {"pm_projects", "pm_"};
    case ProjectKind::Pr: return {"pr_projects", "pr_"};
    case ProjectKind::Pp: return {"pp_projects", "pp_"};
    case ProjectKind::Sp: return {"sp_projects", nullptr};
  }
  // Reached only by a value outside the enum, which is treated as Fc.
  return {"projects", "fc_"};
}

QString join(const QString& a, const QString& b) { return a + QLatin1Char('/') + b; }

void makeDir(const QString& folder) {
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建目录: ") + folder);
}

}  // namespace

QString AppPaths::appDataFolder() {
  const std::optional<QString> remembered = rememberedAppDocumentsRoot();
  const QString root = remembered ? *remembered : getAppDocumentsPathBlocking();
  // The remembered root uses native separators; cleanPath() turns them into "/", matching what
  // join() inserts.
  return join(QDir::cleanPath(root), QString::fromLatin1(kAppDataFolderName));
}

QString AppPaths::projectsRoot(ProjectKind kind) {
  return join(appDataFolder(), QString::fromLatin1(foldersOf(kind).root));
}

void AppPaths::ensureProjectsRootExists(ProjectKind kind) { makeDir(projectsRoot(kind)); }

// Different names can share a folder: "a:b" and "a?b" both end up as "a_b".
QString AppPaths::legacyProjectPath(ProjectKind kind, const QString& name) {
  return join(projectsRoot(kind), sanitizeProjectDirName(name));
}

QString AppPaths::projectPathById(ProjectKind kind, qint64 id) {
  const char* prefix = foldersOf(kind).prefix;
  Q_ASSERT(prefix);
  // With a null prefix the assertion stops a debug build; a release build uses the bare id.
  return join(projectsRoot(kind), QString::fromLatin1(prefix ? prefix : "") + QString::number(id));
}

QString AppPaths::resolveProjectPath(ProjectKind kind, qint64 id, const QString& name) {
  const QString byId = projectPathById(kind, id);
  // For Fc, id 7, name "Gala": projects/fc_7 if it is a folder, else projects/Gala if that exists,
  // else projects/fc_7 again, without creating it. Until the id folder exists, a project can thus
  // resolve to the folder of an older one with the same name.
  if (QFileInfo(byId).isDir()) return byId;
  const QString legacy = legacyProjectPath(kind, name);
  if (QFileInfo::exists(legacy)) return legacy;
  return byId;
}

bool AppPaths::isIdBasedProjectPath(ProjectKind kind, const QString& path) {
  const char* prefix = foldersOf(kind).prefix;
  // A kind without a prefix is never id-based, even when its folder name is all digits.
  return prefix && isIdBasedProjectDir(path, QString::fromLatin1(prefix));
}

void AppPaths::deleteProjectDataDirByNameIfExists(ProjectKind kind, const QString& name) {
  deleteProjectDirWithinRoot(projectsRoot(kind), legacyProjectPath(kind, name));
}

void AppPaths::deleteProjectDataDirByIdIfExists(ProjectKind kind, qint64 id) {
  deleteProjectDirWithinRoot(projectsRoot(kind), projectPathById(kind, id));
}

void AppPaths::deleteProjectDirAtPathIfExists(ProjectKind kind, const QString& path) {
  deleteProjectDirWithinRoot(projectsRoot(kind), path);
}

QString AppPaths::sanitizeProjectDirName(const QString& name) {
  QString s;
  s.reserve(name.size());
  static const QString kReserved = QStringLiteral("<>:\"/\\|?*");
  // Tabs and line breaks lie below 0x20, so they become "_" one by one here; the next step merges
  // runs of the remaining white space.
  for (QChar c : name) s += (c.unicode() < 0x20 || kReserved.contains(c)) ? QLatin1Char('_') : c;
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  s.replace(kSpaces, QStringLiteral("_"));
  // "..Gala 1." ends as "Gala_1". A name made only of dots becomes empty and then "project", so
  // ".." cannot point at the parent folder.
  qsizetype start = 0;
  while (start < s.size() && (s[start] == QLatin1Char('.') || s[start].isSpace())) ++start;
  qsizetype end = s.size();
  while (end > start && (s[end - 1] == QLatin1Char('.') || s[end - 1].isSpace())) --end;
  s = s.mid(start, end - start);
  if (s.isEmpty()) return QStringLiteral("project");
  static const QRegularExpression kDevice(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"));
  // Only the part before the first dot counts: "CON.txt" becomes "_CON.txt", while "console"
  // stays. The cut to 200 comes last, so it includes the added "_".
  if (kDevice.match(s.section(QLatin1Char('.'), 0, 0).toLower()).hasMatch()) s.prepend(QLatin1Char('_'));
  return s.left(200);
}

bool AppPaths::isIdBasedProjectDir(const QString& path, const QString& prefix) {
  // cleanPath() drops a trailing slash, which would otherwise leave fileName() empty. With "fc_",
  // "projects/fc_12/" matches, but "fc_" and "fc_12a" do not.
  const QString last = QFileInfo(QDir::cleanPath(path)).fileName();
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
  return last.startsWith(prefix) && kDigits.match(last.mid(prefix.size())).hasMatch();
}

void AppPaths::prepareFreshProjectDirectory(const QString& folder) {
  const QFileInfo info(folder);
  // Tested first because isDir() follows links, and the recursive removal would then empty the
  // folder the link points at. A plain file at this path is not removed, so makeDir() throws.
  if (info.isSymLink()) {
    QFile::remove(folder);
  } else if (info.isDir() && !QDir(folder).removeRecursively()) {
    throw FileSystemError(QStringLiteral("无法清空目录: ") + folder);
  }
  makeDir(folder);
}

void AppPaths::deleteProjectDirWithinRoot(const QString& root, const QString& target) {
  try {
    const QString r = QDir::cleanPath(QDir(root).absolutePath());
    const QString t = QDir::cleanPath(QDir(target).absolutePath());
    // The added "/" refuses the root itself and siblings such as /d/projects_old for /d/projects.
    // Empty arguments must be refused because QDir("") means the current directory. This compares
    // text only, so a linked folder between root and target is left to the later check.
    if (root.isEmpty() || target.isEmpty() || !t.startsWith(r + QLatin1Char('/'))) return;
    const QFileInfo info(t);
    // A link inside the root is removed itself; what it points at stays.
    if (info.isSymLink()) {
      QFile::remove(t);
      return;
    }
    // A folder is deleted only strictly below the root once links are resolved.
    if (!isStrictlyInside(r, t)) return;
    // A missing target ends here silently.
    if (info.isDir() && !QDir(t).removeRecursively()) {
      qDebug().noquote() << "删除项目目录失败: " + t + "\n";
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "删除项目目录失败: " + QString::fromUtf8(e.what()) + "\n";
  }
}

QString AppPaths::ipProjectCacheDir(const QString& projectFolder) { return join(projectFolder, QStringLiteral("cache")); }
QString AppPaths::ipProjectEditsDir(const QString& projectFolder) { return join(projectFolder, QStringLiteral("edits")); }

void AppPaths::ensureIpProjectSubdirs(const QString& projectFolder) {
  makeDir(ipProjectEditsDir(projectFolder));
  makeDir(ipProjectCacheDir(projectFolder));
}

// Shares the "cache" folder name with Ip projects, but gets no "edits" folder.
void AppPaths::ensurePmProjectSubdirs(const QString& projectFolder) { makeDir(ipProjectCacheDir(projectFolder)); }

QString AppPaths::getGprIdPhotosDir(const QString& projectFolder) {
  return join(projectFolder, QStringLiteral("id_photos"));
}

QString AppPaths::getPpProjectWatermarkDir(qint64 id, const QString& name) {
  // Goes through the resolver, so an older project's watermark is looked for in its name-based
  // folder.
  return join(resolvePpProjectDataPath(id, name), QStringLiteral("watermark"));
}

void AppPaths::ensurePpProjectDataDirs(qint64 id) {
  // Takes the id path directly, since the resolver could return a same-named older folder. Once
  // this one exists, the resolver picks it.
  const QString folder = getPpProjectPathById(id);
  makeDir(folder);
  makeDir(join(folder, QStringLiteral("watermark")));
}

QString AppPaths::getPickPresetWatermarkDir(qint64 presetId) {
  // Lies beside the project roots, not below them, so deleting projects does not reach it.
  return join(join(appDataFolder(), QStringLiteral("pp_pick_preset_watermark")), QString::number(presetId));
}

}  // namespace zv
