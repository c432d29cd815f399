// The NEON kernel (ARM Advanced SIMD, 128-bit): the vector walk four columns a group. NEON has no
// gather, so the two lookups of a pixel (its table cell, then its feedback pixel) are four scalar
// loads each, straight into the lanes of a vector; everything between them stays in vectors: the
// column quotients, the walk positions, the clamps of both indices and the blend.
//
// What keeps it exact, beyond the vector walk's own reasoning:
// - the column quotients move on by integer steps (floor quotient and remainder) wherever a row's
//   numerators stay in the int32 range, which is every row a real quad gives. The quotients at
//   a row's start, and those of rows whose numerators wrap, are taken one lane at a time as
//   trunc((n + copysign(0.5, n)) * r) with r the double nearest 1 / w, exact as Quotients in
//   vectorWalk.h shows. No integer division, which 32-bit ARM may lack;
// - the blend a + floor((b - a) * c / 256) for 0 <= c <= 256 is a + vqdmulh((b - a) << 6, 2c):
//   vqdmulh gives the high 16 bits of 2 * x * y, so 2 * ((b - a) * 64) * (2c) / 2^16 =
//   (b - a) * c / 256, rounded down; the factors fit int16 (|b - a| * 64 <= 16320, 2c <= 512),
//   so the doubling never saturates, and the sum lies between a and b, so narrowing keeps it.
//
// On 32-bit ARM the functions carry the NEON target attribute instead of the whole file being
// compiled for NEON: the inline helpers of the shared headers that this file emits then stay
// plain code, so a processor without NEON never meets a NEON instruction through the copy the
// linker happens to keep. runFeedbackPass checks the processor first.
#include "engine/cpu/passKernels.h"

#if FLUXGRAIN_NEON_KERNEL

#include <arm_neon.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__aarch64__)
#define FLUXGRAIN_VECTOR_TARGET
#else
#define FLUXGRAIN_VECTOR_TARGET __attribute__((target("fpu=neon")))
#endif

namespace fluxgrain {

namespace {

// A 4-byte word at any address (feedback pixels and the tail of a 24-bit group are unaligned).
inline std::uint32_t wordAt(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Neon {
  using Int = int32x4_t;
  using Real = double;  // only for the quotients taken one lane at a time
  static constexpr std::int32_t kLanes = 4;
  // The displacements dx + W*dy of 8-bit cells: dx and dy are the cell's two signed nibbles.
  FLUXGRAIN_VECTOR_TARGET static Int byteCellOffsets(Int cells, Int, Int width) {
    const Int dx = vshrq_n_s32(vshlq_n_s32(cells, 28), 28);
    const Int dy = vshrq_n_s32(vshlq_n_s32(cells, 24), 28);
    return vmlaq_s32(dx, dy, width);
  }

  static constexpr bool kPairBlend = false;

  FLUXGRAIN_VECTOR_TARGET static Int set1(std::int32_t v) { return vdupq_n_s32(v); }
  static Real setReal(double v) { return v; }
  FLUXGRAIN_VECTOR_TARGET static Int lanes() {
    static constexpr std::int32_t kIndex[kLanes] = {0, 1, 2, 3};
    return vld1q_s32(kIndex);
  }
  FLUXGRAIN_VECTOR_TARGET static Int add(Int a, Int b) { return vaddq_s32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int sub(Int a, Int b) { return vsubq_s32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int mul(Int a, Int b) { return vmulq_s32(a, b); }  // low 32 bits
  FLUXGRAIN_VECTOR_TARGET static Int bitAnd(Int a, Int b) { return vandq_s32(a, b); }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftRight(Int a) {  // arithmetic
    return vshrq_n_s32(a, kBits);
  }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftLeft(Int a) {
    return vshlq_n_s32(a, kBits);
  }
  FLUXGRAIN_VECTOR_TARGET static Int clamp(Int v, Int last) {
    return vminq_s32(vmaxq_s32(v, vdupq_n_s32(0)), last);
  }

  // What NEON has in place of a gather: lane k gets load(index[k]), a scalar load.
  template <class Load>
  FLUXGRAIN_VECTOR_TARGET static Int loadLanes(Int index, Load load) {
    Int v = vdupq_n_s32(0);
    v = vsetq_lane_s32(load(vgetq_lane_s32(index, 0)), v, 0);
    v = vsetq_lane_s32(load(vgetq_lane_s32(index, 1)), v, 1);
    v = vsetq_lane_s32(load(vgetq_lane_s32(index, 2)), v, 2);
    v = vsetq_lane_s32(load(vgetq_lane_s32(index, 3)), v, 3);
    return v;
  }

  // Four table entries: element index[k] of an int32 array (kScale 4), or of a uint16 (kScale 2)
  // or uint8 array (kScale 1) zero-extended. The walk has clamped (or masked) the indices into
  // their arrays.
  template <int kScale>
  FLUXGRAIN_VECTOR_TARGET static Int gather(const void* base, Int index) {
    using Cell = std::conditional_t<kScale == 1, std::uint8_t,
                                    std::conditional_t<kScale == 2, std::uint16_t, std::int32_t>>;
    static_assert(sizeof(Cell) == kScale);
    const auto* cells = static_cast<const Cell*>(base);
    return loadLanes(index, [cells](std::int32_t i) { return std::int32_t(cells[i]); });
  }
  FLUXGRAIN_VECTOR_TARGET static bool anyAbove16Bits(Int v) {
    const uint32x4_t high = vshrq_n_u32(vreinterpretq_u32_s32(v), 16);
    const uint32x2_t either = vorr_u32(vget_low_u32(high), vget_high_u32(high));
    return (vget_lane_u32(either, 0) | vget_lane_u32(either, 1)) != 0;
  }

  static std::int32_t truncQuotient(std::int32_t n, double r) {
    return std::int32_t((double(n) + std::copysign(0.5, double(n))) * r);
  }
  FLUXGRAIN_VECTOR_TARGET static Int truncQuotients(Int num, Real r) {
    const std::int32_t q[kLanes] = {
        truncQuotient(vgetq_lane_s32(num, 0), r), truncQuotient(vgetq_lane_s32(num, 1), r),
        truncQuotient(vgetq_lane_s32(num, 2), r), truncQuotient(vgetq_lane_s32(num, 3), r)};
    return vld1q_s32(q);
  }
  // A truncated quotient and its remainder made the floor quotient and a remainder in [0, W).
  FLUXGRAIN_VECTOR_TARGET static void floorFromTrunc(Int& quotient, Int& rem, Int width) {
    const uint32x4_t negative = vcltq_s32(rem, vdupq_n_s32(0));
    quotient = vaddq_s32(quotient, vreinterpretq_s32_u32(negative));
    rem = vaddq_s32(rem, vandq_s32(vreinterpretq_s32_u32(negative), width));
  }
  // The truncated quotient from the floor: one more for a negative numerator with a remainder.
  FLUXGRAIN_VECTOR_TARGET static Int truncFromFloor(Int floor, Int num, Int rem) {
    const Int zero = vdupq_n_s32(0);
    const uint32x4_t up = vbicq_u32(vcltq_s32(num, zero), vceqq_s32(rem, zero));
    return vsubq_s32(floor, vreinterpretq_s32_u32(up));
  }
  // A remainder that reached W carries one into the floor quotient.
  FLUXGRAIN_VECTOR_TARGET static void carry(Int& floor, Int& rem, Int width) {
    const Int carried = vreinterpretq_s32_u32(vcgeq_s32(rem, width));
    rem = vsubq_s32(rem, vandq_s32(carried, width));
    floor = vsubq_s32(floor, carried);
  }

  // The exclusive prefix sum of the steps q added to `before`; `next` gets the position after
  // the group in every lane.
  FLUXGRAIN_VECTOR_TARGET static Int positions(Int before, Int q, Int& next) {
    const Int zero = vdupq_n_s32(0);
    Int sum = vaddq_s32(q, vextq_s32(zero, q, 3));  // each lane plus the one below
    sum = vaddq_s32(sum, vextq_s32(zero, sum, 2));  // inclusive prefix sums
    next = vaddq_s32(before, vdupq_lane_s32(vget_high_s32(sum), 1));
    return vaddq_s32(before, vsubq_s32(sum, q));
  }

  // The feedback pixels at the source indices, packed. A 24-bit pixel is read as a 4-byte word
  // (the feedback buffers have kFeedbackSlack bytes after the frame for the last one) whose
  // fourth byte is dropped by the table lookup that packs the words.
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int gatherPixels(const std::uint8_t* feedback, Int src,
                                                   std::int32_t /*lastPixel*/) {
    const Int words = loadLanes(src, [feedback](std::int32_t i) {
      return std::int32_t(wordAt(feedback + std::size_t(i) * kBpp));
    });
    if constexpr (kBpp == 4) {
      return words;
    } else {
      static constexpr std::uint8_t kLow[8] = {0, 1, 2, 4, 5, 6, 8, 9};
      static constexpr std::uint8_t kHigh[8] = {10, 12, 13, 14, 255, 255, 255, 255};  // 255: zero
      const uint8x16_t bytes = vreinterpretq_u8_s32(words);
      const uint8x8x2_t table{{vget_low_u8(bytes), vget_high_u8(bytes)}};
      return vreinterpretq_s32_u8(
          vcombine_u8(vtbl2_u8(table, vld1_u8(kLow)), vtbl2_u8(table, vld1_u8(kHigh))));
    }
  }

  FLUXGRAIN_VECTOR_TARGET static uint8x8_t blendHalf(uint8x8_t a, uint8x8_t b, int16x8_t weight) {
    const int16x8_t difference = vreinterpretq_s16_u16(vsubl_u8(b, a));
    const int16x8_t step = vqdmulhq_s16(vshlq_n_s16(difference, 6), weight);
    return vmovn_u16(vreinterpretq_u16_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(a)), step)));
  }
  // `weight` holds 2c in every 16-bit lane.
  FLUXGRAIN_VECTOR_TARGET static Int blend(Int a, Int b, Int weight) {
    const uint8x16_t va = vreinterpretq_u8_s32(a), vb = vreinterpretq_u8_s32(b);
    const int16x8_t w = vreinterpretq_s16_s32(weight);
    return vreinterpretq_s32_u8(vcombine_u8(blendHalf(vget_low_u8(va), vget_low_u8(vb), w),
                                            blendHalf(vget_high_u8(va), vget_high_u8(vb), w)));
  }

  // A group's pixels, packed in the low 4 * kBpp bytes; nothing read or written past them.
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int loadGroup(const std::uint8_t* from) {
    if constexpr (kBpp == 4) {
      return vreinterpretq_s32_u8(vld1q_u8(from));
    } else {
      const uint32x2_t tail = vset_lane_u32(wordAt(from + 8), vdup_n_u32(0), 0);
      return vreinterpretq_s32_u8(vcombine_u8(vld1_u8(from), vreinterpret_u8_u32(tail)));
    }
  }
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static void storeGroup(std::uint8_t* to, Int v) {
    if constexpr (kBpp == 4) {
      vst1q_u8(to, vreinterpretq_u8_s32(v));
    } else {
      vst1_u8(to, vget_low_u8(vreinterpretq_u8_s32(v)));
      const std::uint32_t tail = vgetq_lane_u32(vreinterpretq_u32_s32(v), 2);
      std::memcpy(to + 8, &tail, sizeof tail);
    }
  }
  FLUXGRAIN_VECTOR_TARGET static Int loadPart(const std::uint8_t* from, std::size_t bytes) {
    std::uint8_t buffer[16] = {};
    std::memcpy(buffer, from, bytes);
    return vreinterpretq_s32_u8(vld1q_u8(buffer));
  }
  FLUXGRAIN_VECTOR_TARGET static void storePart(std::uint8_t* to, std::size_t bytes, Int v) {
    std::uint8_t buffer[16];
    vst1q_u8(buffer, vreinterpretq_u8_s32(v));
    std::memcpy(to, buffer, bytes);
  }
};

}  // namespace

}  // namespace fluxgrain

#include "engine/cpu/vectorWalk.h"

namespace fluxgrain {

void neonPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes) {
  vectorPass<Neon>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace fluxgrain

#endif
