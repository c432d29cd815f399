#include "engine/tables/dirTable.h"

#include <cmath>
#include <cstdlib>

#include "engine/angles.h"
#include "engine/intMath.h"
#include "engine/tables/offsetCells.h"
#include "engine/tables/waveTable.h"
#include "platform/fpEnvironment.h"
#include "shell/heap.h"

namespace fluxgrain {

namespace {
constexpr double kCodesPerHalfTurn = 65536.0;
constexpr double kDirStep = 0.00047936899621426287;  // 10 pi / 65536
constexpr double kDirAmplitude = 65536.0;
}  // namespace

std::int32_t angleCode(double angle) {
  while (angle < 0.0) angle = angle + kTwoPi;
  return truncToInt32((angle * kCodesPerHalfTurn) / kPi) & 0xFFFF;
}

void computeDirectionTable(DirEntry* entries) {
#pragma omp parallel
  {
    const DefaultFloatingPoint defaultState;  // as in buildWaveTable: the team's own state
#pragma omp for schedule(static)
    for (std::int32_t e = 0; e < kDirEntries; ++e) {
      const double x = double(e) * kDirStep;
      entries[e] = {truncToInt32(std::cos(x) * kDirAmplitude), truncToInt32(std::sin(x) * kDirAmplitude)};
    }
  }
}

const DirEntry* directionTable() {
  // Computed once per process: its 131072 libm calls cost more than the rest of an instantiate,
  // and an instance that shares it instead of copying it saves half a megabyte and its page faults.
  static DirEntry table[kDirEntries];
  static const bool computed = (computeDirectionTable(table), true);
  (void)computed;
  return table;
}

bool buildDirTable(PlugObj& obj, std::int32_t tableFactor) {
  obj.fDirTable = directionTable();
  obj.fCodeOffsetsFilled = false;
  if (waveTableCells(obj, tableFactor) < std::size_t(kDirEntries)) return true;
  obj.fCodeOffsets = static_cast<std::int32_t*>(allocBytes(sizeof(std::int32_t) * std::size_t(kDirEntries)));
  return obj.fCodeOffsets != nullptr;
}

void releaseDirTable(PlugObj& obj) {
  obj.fDirTable = nullptr;  // shared, not ours
  std::free(obj.fCodeOffsets);
  obj.fCodeOffsets = nullptr;
  releaseOffsetCells(obj);
}

std::int32_t angleMultiplier(const PlugObj& obj, const EngineProfile& profile) {
  const float product = obj.fParams[kAngMul].fValue * profile.fAngMulScale;
  return truncToInt32(double(product));
}

}  // namespace fluxgrain
