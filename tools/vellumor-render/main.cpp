// vellumor-render DB TITLE [--fetch | --stage NAME] | DB --search TEXT [--fulltext]: prints
// what the wiki engine makes of one article of a database file, or a search's results
// fragment (see Render.h). A developer tool for tests and benchmarks.
#include "tools/vellumor-render/Render.h"

#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RenderMain(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
