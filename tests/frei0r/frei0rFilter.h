// One of our frei0r filters, loaded and initialised as FFmpeg, GStreamer and MLT load it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testkit/frei0rLibrary.h"

namespace fluxgrain::test {

struct Frei0rFilter : Frei0rLibrary {
  // build/frei0r/fluxgrain_EFFECT.so, initialised; a missing file or entry point fails the test.
  explicit Frei0rFilter(const std::string& effect) {
    fComplete = open(std::string(FLUXGRAIN_FREI0R_DIR) + "/fluxgrain_" + effect + ".so");
    EXPECT_TRUE(fComplete) << effect << ": " << fMissing;
    if (fComplete) {
      EXPECT_EQ(fInit(), 1);
    }
  }
  ~Frei0rFilter() {
    if (fComplete) fDeinit();
    close();
  }
  Frei0rFilter(const Frei0rFilter&) = delete;
  Frei0rFilter& operator=(const Frei0rFilter&) = delete;

  bool loaded() const { return fComplete; }

  void set(f0r_instance_t instance, int index, double value) const { fSet(instance, &value, index); }
  double get(f0r_instance_t instance, int index) const {
    double value = -7.0;  // left as it is if the call refuses
    fGet(instance, &value, index);
    return value;
  }

 private:
  bool fComplete = false;
};

}  // namespace fluxgrain::test
