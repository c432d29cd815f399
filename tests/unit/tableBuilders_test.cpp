// The table builders against the straightforward form of each pattern: every cell computed from
// its own column and row with no shared terms, compared over whole tables. The builders hoist
// the terms of a row or a column and split the work among threads; neither may change a bit.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "effects/effects.h"
#include "engine/angles.h"
#include "engine/tables/boundedTrig.h"
#include "engine/tables/dirTable.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {
namespace {

// The cell at column i and row j of a table for a W x H frame (w, h as doubles, width as int).
using PlainCell = std::function<std::int32_t(double i, double j, double w, double h, std::int32_t width)>;

// dx + W*dy, each truncated toward zero.
std::int32_t pixelOffset(double dx, double dy, std::int32_t width) {
  return wrapAdd(truncToInt32(dx), wrapMul(width, truncToInt32(dy)));
}

std::int32_t offset(double a, double amplitude, std::int32_t width) {
  return pixelOffset(amplitude * std::sin(a), amplitude * std::cos(a), width);
}

struct PlainTable {
  const char* fName;
  const PluginDef* fDef;
  PlainCell fCell;
};

void PrintTo(const PlainTable& t, std::ostream* os) { *os << t.fName; }

const PlainTable kPlain[] = {
    {"Pellum", &kPellum,
     [](double i, double j, double w, double h, std::int32_t width) {
       const double xv = (i - w) * 0.0625, yv = (j - h) * 0.0625;
       return offset(std::atan2(std::cos(std::sin(xv) * yv), std::cos(xv * std::sin(yv))), 3.5,
                     width);
     }},
    {"Caldor", &kCaldor,
     [](double i, double j, double w, double h, std::int32_t width) {
       const double u = (i - w) * 0.25, v = (j - h) * 0.25;
       const double r = std::sqrt(u * u + v * v);
       const double a = (std::atan2(u, v) + (kTwoPi * r) / (h / 3.0)) +
                        10.0 * std::sin((kPi * r) / 180.0);
       return offset(a, 2.5, width);
     }},
    {"Fennix", &kFennix,
     [](double i, double j, double w, double h, std::int32_t width) {
       const double u = i - w * 0.5, v = j - h * 0.5;
       const double r = std::sqrt(u * u + v * v);
       const double a = ((kTwoPi * r) / (h / 3.0) + ((r / h) * 24.0) * std::atan2(u, v)) +
                        10.0 * std::sin((kPi * r) / 180.0);
       return offset(a, 5.5, width);
     }},
    {"Gralden", &kGralden,
     [](double i, double j, double w, double h, std::int32_t) {
       const double u = (i - w) * 0.0625, v = (j - h) * 0.0625;
       return angleCode(std::atan2(std::cos(std::sin(u) + u), std::cos(std::sin(v) + v)));
     }},
    {"Orvial", &kOrvial,
     [](double i, double j, double w, double h, std::int32_t width) {
       const double u = (i - w) * 0.0625, v = (j - h) * 0.0625;
       const double r = std::sqrt(u * u + v * v);
       const double t = 0.2 / (r + 0.0001) + 1.5;
       const double m = -3.0 / (std::sqrt(t * t + t * t) + 0.0001);
       const double theta = std::atan2(u, v);
       return pixelOffset((3.5 * std::sin(theta)) * m, (3.5 * std::cos(theta)) * m, width);
     }},
    {"Zentrik", &kZentrik,
     [](double i, double j, double w, double h, std::int32_t width) {
       const double u = (i - w) * 0.0625, v = (j - h) * 0.0625;
       return offset(std::atan2(std::sin(v) + std::cos(v), std::sin(u) + std::cos(u)), 3.5, width);
     }},
    {"Lumbra", &kLumbra,
     [](double i, double j, double w, double h, std::int32_t) {
       return angleCode(std::atan2(i - w * 0.5, j - h * 0.5));
     }},
    {"Solvane", &kSolvane,
     [](double i, double j, double w, double h, std::int32_t) {
       const double u = (i - w) * 0.0625, v = (j - h) * 0.0625;
       return angleCode(std::atan2(std::sin(v) + std::cos(v), std::cos(u) + std::sin(u)));
     }},
};

class TableBuilder : public ::testing::TestWithParam<PlainTable> {};

TEST_P(TableBuilder, EveryCellAsTheStraightforwardFormula) {
  const PlainTable& plain = GetParam();
  const std::int32_t k = plain.fDef->fProfile.fTableFactor;
  const std::int32_t sizes[][2] = {{1, 1}, {7, 3}, {37, 23}, {160, 120}};
  for (const auto& size : sizes) {
    const std::int32_t w = size[0], h = size[1];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    PlugObj obj{};
    obj.fWidth = w;
    obj.fHeight = h;
    ASSERT_TRUE(plain.fDef->fBuildTable(obj));
    std::size_t bad = 0;
    std::int32_t firstI = -1, firstJ = -1;
    for (std::int32_t j = 0; j < k * h; ++j)
      for (std::int32_t i = 0; i < k * w; ++i) {
        const std::int32_t want = plain.fCell(i, j, w, h, w);
        const std::size_t at = std::size_t(j) * std::size_t(k * w) + std::size_t(i);
        if (waveTableCell(obj, plain.fDef->fProfile.fOrbit, at) != want &&
            bad++ == 0) {
          firstI = i;
          firstJ = j;
        }
      }
    EXPECT_EQ(bad, 0u) << "first differing cell (" << firstI << ", " << firstJ << ")";
    releaseWaveTable(obj);
    releaseDirTable(obj);
  }
}

INSTANTIATE_TEST_SUITE_P(AllEffects, TableBuilder, ::testing::ValuesIn(kPlain),
                         [](const auto& param) { return std::string(param.param.fName); });

// The cells of a table that differ from the straightforward formula, and the first of them.
struct TableDifference {
  std::size_t fCount = 0;
  std::int32_t fI = -1, fJ = -1;
};
TableDifference differenceFromPlain(const PlainTable& plain, std::int32_t w, std::int32_t h) {
  const std::int32_t k = plain.fDef->fProfile.fTableFactor;
  PlugObj obj{};
  obj.fWidth = w;
  obj.fHeight = h;
  TableDifference difference;
  if (!plain.fDef->fBuildTable(obj)) {
    difference.fCount = SIZE_MAX;
    return difference;
  }
  for (std::int32_t j = 0; j < k * h; ++j)
    for (std::int32_t i = 0; i < k * w; ++i) {
      const std::size_t at = std::size_t(j) * std::size_t(k * w) + std::size_t(i);
      if (waveTableCell(obj, plain.fDef->fProfile.fOrbit, at) != plain.fCell(i, j, w, h, w) &&
          difference.fCount++ == 0) {
        difference.fI = i;
        difference.fJ = j;
      }
    }
  releaseWaveTable(obj);
  releaseDirTable(obj);
  return difference;
}

const PlainTable& plainFennix() { return kPlain[2]; }

// Fennix's builder takes bounded sines, cosines and atan2s wherever the truncation is certain and
// the math library's elsewhere: its tables must be the library's to the last cell at the frame
// sizes hosts use, in both cell widths (16 bits below 1920x1080, 8 from there), with odd sizes
// whose origin lies between cells, and with the narrow and flat frames whose turns are steepest.
// Under an instruction emulator (the ARM builds' suites) 320x240 stands in for the host sizes.
TEST(FennixTable, EveryCellAsTheMathLibraryAtFrameSizes) {
  ASSERT_STREQ(plainFennix().fName, "Fennix");
  const std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {
      {2, 2}, {5, 3}, {3, 64}, {64, 1}, {333, 1}, {161, 119},
#ifdef FLUXGRAIN_EMULATED
      {320, 240},
#else
      {641, 359}, {640, 480}, {1920, 1080},
#endif
  };
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const TableDifference difference = differenceFromPlain(plainFennix(), w, h);
    EXPECT_EQ(difference.fCount, 0u)
        << "first differing cell (" << difference.fI << ", " << difference.fJ << ")";
  }
}

// The largest frame the plug-ins are measured at, 134 million cells: run by a CI stage of its own
// (.ci/stages/fennix-4k.sh), too long for the suite every build runs.
TEST(FennixTable, DISABLED_EveryCellAsTheMathLibraryAt3840x2160) {
  const TableDifference difference = differenceFromPlain(plainFennix(), 3840, 2160);
  EXPECT_EQ(difference.fCount, 0u)
      << "first differing cell (" << difference.fI << ", " << difference.fJ << ")";
}

// The bounded functions keep within their stated error of the math library's, over every
// octant, quadrant and the whole argument range, in the scalar functions and in the runs (the
// widest vector code the processor has), including the edges of the table of atan(k/8) and of
// the quadrant reduction; the polar runs' radii are the library's square roots.
TEST(BoundedTrig, WithinTheirBoundOfTheMathLibrary) {
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> ys, xs, as;
  for (double y : {1.0, -1.0, 0.5, 1e-300, 7e12})
    for (double x : {1.0, -1.0, 2.0, -3.0, 1e-300, 1e300}) {
      ys.push_back(y);
      xs.push_back(x);
    }
  for (int m = 0; m <= 8; ++m)  // t = m/8 - 1/16, m/8, m/8 + 1/16
    for (double t : {m / 8.0 - 1.0 / 16.0, m / 8.0, m / 8.0 + 1.0 / 16.0})
      if (t > 0.0 && t <= 1.0) {
        ys.push_back(t);
        xs.push_back(1.0);
        ys.push_back(-3.0);
        xs.push_back(-3.0 * t);
      }
  for (int n = 0; n < 200000; ++n) {
    const double y = unit(random) * 5000.0, x = unit(random) * 5000.0;
    if (y != 0.0 && x != 0.0) {
      ys.push_back(y);
      xs.push_back(x);
    }
  }
  for (double a : {0.0, 0.7853981633974483, -0.7853981633974483, 1.5707963267948966,
                   3.141592653589793, -4.71238898038469, kBoundedTrigMaxArg, -kBoundedTrigMaxArg})
    as.push_back(a);
  for (int n = 0; n < 200000; ++n)
    as.push_back(unit(random) * (n % 4 == 0 ? kBoundedTrigMaxArg : n % 4 == 1 ? 1000.0 : 8.0));

  double worstAtan2 = 0.0, worstSinCos = 0.0;
  std::size_t wrongRoots = 0;
  std::vector<double> run, squares;
  // One point a run, then a run of one row's points: one v, many u.
  auto polar = [&](std::size_t first, std::size_t count, bool ownX) {
    const double v = ownX ? xs[first] : -7.5;
    run.assign(ys.begin() + std::ptrdiff_t(first), ys.begin() + std::ptrdiff_t(first + count));
    squares.resize(count);
    for (std::size_t n = 0; n < count; ++n) squares[n] = run[n] * run[n];
    boundedPolarRun(run.data(), squares.data(), v, v * v, std::int32_t(count));
    for (std::size_t n = 0; n < count; ++n) {
      const double u = ys[first + n];
      worstAtan2 = std::max(worstAtan2, std::fabs(run[n] - std::atan2(u, v)));
      wrongRoots += squares[n] != std::sqrt(u * u + v * v);
    }
  };
  for (std::size_t n = 0; n < ys.size(); ++n) {
    worstAtan2 = std::max(worstAtan2, std::fabs(boundedAtan2(ys[n], xs[n]) -
                                                std::atan2(ys[n], xs[n])));
    polar(n, 1, true);
  }
  polar(0, 1000, false);
  run = as;
  std::vector<double> cosines(as.size());
  boundedSinCosRun(run.data(), std::int32_t(as.size()), cosines.data());
  for (std::size_t n = 0; n < as.size(); ++n) {
    double s = 0.0, c = 0.0;
    boundedSinCos(as[n], s, c);
    worstSinCos = std::max({worstSinCos, std::fabs(s - std::sin(as[n])),
                            std::fabs(c - std::cos(as[n])), std::fabs(run[n] - std::sin(as[n])),
                            std::fabs(cosines[n] - std::cos(as[n]))});
  }
  EXPECT_LT(worstAtan2, kBoundedAtan2Error);
  EXPECT_EQ(wrongRoots, 0u);
  EXPECT_LT(worstSinCos, kBoundedSinCosError);
}

// The frame's origin cell (both offsets zero) and what follows from it: an angle in [-pi, pi]
// rather than 0/0, and a NaN angle that reaches the sine with a defined conversion (the sanitizers
// report an undefined one), so a table whose origin falls on a cell is built without either.
TEST(BoundedTrig, OriginAndNaNAreDefined) {
  for (double y : {0.0, -0.0})
    for (double x : {0.0, -0.0}) {
      const double theta = boundedAtan2(y, x);
      EXPECT_TRUE(theta >= -kPi && theta <= kPi) << y << ", " << x << ": " << theta;
    }
  double u[3] = {0.0, 1.0, -0.0}, u2[3] = {0.0, 1.0, 0.0};
  boundedPolarRun(u, u2, 0.0, 0.0, 3);
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(u[n] >= -kPi && u[n] <= kPi) << n << ": " << u[n];
  double s = 0.0, c = 0.0;
  boundedSinCos(std::nan(""), s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
  double run[2] = {std::nan(""), 1.0}, cosines[2] = {};
  boundedSinCosRun(run, 2, cosines);
  EXPECT_TRUE(std::isnan(run[0]) && std::isnan(cosines[0]));
  EXPECT_LT(std::fabs(run[1] - std::sin(1.0)), kBoundedSinCosError);
}

// The check that decides between the bounded value and the library's: settled only where no
// value within reach truncates otherwise, on both sides of zero.
TEST(BoundedTrig, TruncationSettledOnlyAwayFromIntegers) {
  struct Case {
    double fX, fReach;
    bool fSettled;
  };
  const Case cases[] = {
      {0.5, 0.1, true},          {-0.5, 0.1, true},      {0.0, 0.5, true},
      {0.95, 0.1, false},        {-0.95, 0.1, false},    {1.0, 1e-9, false},
      {-1.0, 1e-9, false},       {1.0 + 2e-9, 1e-9, true}, {-1.0 - 2e-9, 1e-9, true},
      {1.0 - 2e-9, 1e-9, true},  {4.9999999, 1e-6, false}, {5.4, 0.05, true},
      {2.5, 0.49, true},         {2.5, 0.51, false},     {3e9, 1.0, true},
      {std::nan(""), 0.1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(truncationSettled(c.fX, c.fReach), c.fSettled) << c.fX << " +- " << c.fReach;
}

}  // namespace
}  // namespace fluxgrain
