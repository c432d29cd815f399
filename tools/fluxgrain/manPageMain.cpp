// fluxgrain-man-page: writes fluxgrain's man page, made from the command table that
// `fluxgrain --help` prints, into FILE (the build's tools/fluxgrain.1, which the install puts
// beside the tool).
// usage: fluxgrain-man-page FILE
#include <cstdio>
#include <string>

#include "tools/fluxgrain/commands/helpLayout.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: fluxgrain-man-page FILE\n");
    return 2;
  }
  const std::string page = fluxgrain::tool::manPage(FLUXGRAIN_VERSION);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr || std::fwrite(page.data(), 1, page.size(), file) != page.size() || std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
