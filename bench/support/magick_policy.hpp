#pragma once

// The system's ImageMagick policy caps memory, map, disk and sides below
// what large anchor pictures need, so anchors run under a policy of their
// own in `dir` (MAGICK_CONFIGURE_PATH).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zv::bench {

inline void use_roomy_magick_policy(const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (std::FILE* f = std::fopen((dir + "/policy.xml").c_str(), "w")) {
    std::fputs("<policymap>\n"
               "  <policy domain=\"resource\" name=\"memory\" value=\"16GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"map\" value=\"32GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
               "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
               "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
               "  <policy domain=\"resource\" name=\"disk\" value=\"64GiB\"/>\n"
               "</policymap>\n",
               f);
    std::fclose(f);
    setenv("MAGICK_CONFIGURE_PATH", dir.c_str(), 1);
  } else {
    std::fprintf(stderr, "cannot write %s/policy.xml: ImageMagick keeps the system's limits\n", dir.c_str());
  }
}

}  // namespace zv::bench
