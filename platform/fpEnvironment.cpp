#include "platform/fpEnvironment.h"

namespace fluxgrain {

namespace {

#if defined(__i386__)
// libm's x87 code rounds its results to the precision control of the x87 control word (bits 8
// and 9); 53 bits is what the double arithmetic of the SSE2 unit gives.
void setX87DoublePrecision() {
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x300u) | 0x200u);
  __asm__ volatile("fldcw %0" : : "m"(control));
}
#else
void setX87DoublePrecision() {}
#endif

}  // namespace

DefaultFloatingPoint::DefaultFloatingPoint() {
  std::fegetenv(&fSaved);
  std::fesetenv(FE_DFL_ENV);
  setX87DoublePrecision();
}

DefaultFloatingPoint::~DefaultFloatingPoint() { std::fesetenv(&fSaved); }

}  // namespace fluxgrain
