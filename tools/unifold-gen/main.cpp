// unifold-gen: writes the Unicode tables of the "UNIFOLD" folding (database/) and of the
// wiki engine's case maps (wiki/) from the Unicode Character Database files.
//
//   unifold-gen <ucd-folder> <source-root>
//
// <ucd-folder> holds UnicodeData.txt, CaseFolding.txt and DerivedAge.txt (Debian's
// unicode-data package installs them in /usr/share/unicode).

#include "tools/unifold-gen/UnifoldGen.h"

#include <cstdio>
#include <fstream>

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "unifold-gen: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unifold-gen <ucd-folder> <source-root>\n");
    return 2;
  }
  try {
    unifoldgen::UcdData ucd = unifoldgen::LoadUcd(argv[1]);
    std::string root = argv[2];
    bool ok =
        WriteFile(root + "/wiki/mwCaseTables.inc", unifoldgen::EmitCaseTables(ucd)) &&
        WriteFile(root + "/database/KySQLite3TokenizerTables.inc", unifoldgen::EmitFoldTables(ucd));
    return ok ? 0 : 1;
  } catch (const unifoldgen::UcdError& e) {
    std::fprintf(stderr, "unifold-gen: %s\n", e.what());
    return 1;
  }
}
