// The pass check without libFuzzer, for builds that have none (the aarch64 cross build under
// qemu, gcc builds): replays input files and directories, and runs pseudo-random inputs.
//   fluxgrain_pass_driver [FILE|DIR]... [--random N] [--seed S]
//   fluxgrain_pass_driver --write-seeds DIR   (the cases of the kernel unit tests as inputs)
// A kernel that differs from the reference aborts with the case described.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/passCase.h"
#include "tests/fuzz/passSeeds.h"

namespace fs = std::filesystem;
using namespace fluxgrain::fuzz;

namespace {

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A random case biased to small frames, so that a few hundred run quickly under emulation.
std::vector<std::uint8_t> randomInput(Mixer& mix) {
  PassFields s;
  std::vector<std::uint8_t> raw(sizeof(PassFields) + 64);
  for (std::uint8_t& b : raw) b = std::uint8_t(mix.next());
  Reader in(raw.data(), raw.size());
  s = readPassFields(in);
  const auto side = [&mix] {
    const std::uint32_t r = mix.next();
    return sideValue(1 + std::int32_t(r % 4 == 0 ? r % 3 : r % 4 == 1 ? r % 300 : r % 40));
  };
  s.fWidth = side();
  s.fHeight = side();
  std::vector<std::uint8_t> free(mix.next() % 64);
  for (std::uint8_t& b : free) b = std::uint8_t(mix.next());
  return fieldBytes(s, free);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--write-seeds") {
    const int written = writeKernelTestSeeds(args[1]);
    std::printf("%d seeds written to %s\n", written, args[1].c_str());
    return written > 0 ? 0 : 1;
  }
  std::uint64_t randomRuns = 0, seed = 1;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--random" || args[i] == "--seed") && i + 1 < args.size()) {
      (args[i] == "--random" ? randomRuns : seed) = std::strtoull(args[i + 1].c_str(), nullptr, 10);
      ++i;
    } else if (fs::is_directory(args[i])) {
      for (const auto& entry : fs::directory_iterator(args[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::is_regular_file(args[i])) {
      files.push_back(args[i]);
    } else {
      std::fprintf(stderr, "usage: fluxgrain_pass_driver [FILE|DIR]... [--random N] [--seed S] | "
                           "--write-seeds DIR\n(no such file or option: %s)\n", args[i].c_str());
      return 2;
    }
  }
  const std::vector<FastKernel> kernels = fastKernels();
  std::printf("kernels held to the reference:%s", kernels.empty() ? " none in this build" : "");
  for (const FastKernel& k : kernels) std::printf(" %s", k.fName);
  std::printf("\n");
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = readFile(file);
    checkPass(bytes.data(), bytes.size());
  }
  Mixer mix{seed};
  for (std::uint64_t i = 0; i < randomRuns; ++i) {
    const std::vector<std::uint8_t> bytes = randomInput(mix);
    checkPass(bytes.data(), bytes.size());
  }
  std::printf("%zu inputs and %llu random inputs: every kernel, and the frames in bands, equal to "
              "the reference\n",
              files.size(), static_cast<unsigned long long>(randomRuns));
  return 0;
}
