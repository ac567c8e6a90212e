// darktable-cli as an export anchor: the program started without a shell
// in a configuration folder of the benchmark's own, and a history sidecar
// built from darktable's own presets (the blobs its first run writes into
// that folder's data.db), so every module's parameters are ones this
// darktable reads. A preset's float may be replaced at a known offset, for
// a history graded photo by photo.
#pragma once

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.hpp"

namespace zv::bench {

inline constexpr const char* kDarktableCli = "/usr/bin/darktable-cli";

// darktable-cli on `head` (input, an optional sidecar, output) at JPEG
// quality `quality`, configuration in `config`; its output goes to `log`.
inline ProgramRun darktable_cli(const std::vector<std::string>& head, const std::string& config, int quality,
                                const std::string& log) {
  std::vector<std::string> argv = {kDarktableCli};
  argv.insert(argv.end(), head.begin(), head.end());
  for (const char* a : {"--hq", "true", "--core", "--configdir"}) argv.emplace_back(a);
  argv.push_back(config);
  argv.emplace_back("--conf");
  argv.emplace_back("plugins/imageio/format/jpeg/quality=" + std::to_string(quality));
  return run_program(argv, log);
}

struct DtPresetPick {
  const char* operation;
  const char* preset;
  const char* stage;  // the engine's stage it stands in for
};

// One float of a preset's parameters replaced: only when the module's
// version and parameter size are the ones the offset was read for.
struct DtFloatPatch {
  const char* operation;
  int version = 0;
  int params_bytes = 0;
  int offset = 0;
  float value = 0;
};

inline std::string dt_hex(const void* data, int size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (int i = 0; i < size; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

// The sidecar of `picks` in order, with `patches` applied; an empty string
// and `why` when data.db cannot be read, a preset is missing or a patch does
// not fit its module.
inline std::string dt_history_xmp(const std::string& data_db, const std::vector<DtPresetPick>& picks,
                                  const std::vector<DtFloatPatch>& patches, std::string& why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(data_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    why = "darktable's data.db could not be opened";
    sqlite3_close(db);
    return {};
  }
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT op_version, op_params, blendop_version, blendop_params FROM presets "
                     "WHERE operation = ?1 AND name = ?2",
                     -1, &query, nullptr);
  std::ostringstream items;
  int num = 0;
  for (const DtPresetPick& pick : picks) {
    sqlite3_reset(query);
    sqlite3_bind_text(query, 1, pick.operation, -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, pick.preset, -1, SQLITE_STATIC);
    if (sqlite3_step(query) != SQLITE_ROW || sqlite3_column_bytes(query, 1) == 0) {
      why = std::string("darktable has no preset '") + pick.preset + "' of " + pick.operation;
      break;
    }
    const int version = sqlite3_column_int(query, 0);
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(query, 1));
    std::vector<unsigned char> params(blob, blob + sqlite3_column_bytes(query, 1));
    for (const DtFloatPatch& patch : patches) {
      if (std::string_view(patch.operation) != pick.operation) continue;
      if (patch.version != version || patch.params_bytes != int(params.size())) {
        why = std::string("darktable's ") + pick.operation + " is version " + std::to_string(version) + " of " +
              std::to_string(params.size()) + " bytes, not the one its graded value was placed for";
        break;
      }
      std::memcpy(params.data() + patch.offset, &patch.value, sizeof patch.value);
    }
    if (!why.empty()) break;
    items << "     <rdf:li darktable:num=\"" << num++ << "\" darktable:operation=\"" << pick.operation
          << "\" darktable:enabled=\"1\" darktable:modversion=\"" << version << "\" darktable:params=\""
          << dt_hex(params.data(), int(params.size()))
          << "\" darktable:multi_name=\"\" darktable:multi_priority=\"0\" darktable:blendop_version=\""
          << sqlite3_column_int(query, 2) << "\" darktable:blendop_params=\""
          << dt_hex(sqlite3_column_blob(query, 3), sqlite3_column_bytes(query, 3)) << "\"/>\n";
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  if (!why.empty()) return {};
  std::ostringstream xmp;
  xmp << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0-Exiv2\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:darktable=\"http://darktable.sf.net/\"\n"
         "    darktable:xmp_version=\"5\" darktable:raw_params=\"0\" darktable:auto_presets_applied=\"1\"\n"
         "    darktable:history_end=\""
      << num
      << "\" darktable:iop_order_version=\"2\">\n"
         "   <darktable:masks_history><rdf:Seq/></darktable:masks_history>\n"
         "   <darktable:history>\n"
         "    <rdf:Seq>\n"
      << items.str()
      << "    </rdf:Seq>\n"
         "   </darktable:history>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n";
  return xmp.str();
}

// Lines of darktable's output that say a history item was refused.
inline std::string dt_complaints(const std::string& output) {
  std::istringstream lines(output);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"error", "fail", "mismatch", "unknown", "invalid", "can't", "cannot"})
      if (lower.find(word) != std::string::npos) {
        found += line + "\n";
        break;
      }
  }
  return found;
}

}  // namespace zv::bench
