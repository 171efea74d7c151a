// The colour cases of the textured spans and sprites, and of the semi-transparent flat and
// Gouraud spans: the pixel written for a drawn texel (or colour) c over pixel d, in a scalar
// form and a packed form for eight pixels (colour_simd.h), over the operations of
// colour_ops.h. A case takes its table rows once per primitive; the loops that run it deal
// with texels of 0. Which case draws which primitive is in the table of
// docs/behaviour-at-the-edges.md ("Which texels blend"). The operators are always inlined,
// as the operations they call: in a file of many pixel loops the compiler would otherwise
// call some of them once per pixel.
#pragma once

#include <cstdint>
#include <type_traits>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/colour_simd.h"

// The texel as it is.
struct RawColour {
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t) const { return c; }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels) const { return c; }
};

// The texel scaled by the primitive's levels.
template <class Px>
struct ModulatedColour {
  ModRows rows;
  simd::Levels levels;
  explicit ModulatedColour(const ModRows& m)
      : rows(m), levels(simd::levels_of(m.redLevel, m.greenLevel, m.blueLevel)) {}
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t) const { return modulate<Px>(rows, c); }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels) const {
    return simd::pack<Px>(simd::modulate<Px>(levels, c));
  }
};

// Blended with d in blend mode Mode, the mask bit of c playing no part; also for a colour
// whose levels are already taken apart (flat and Gouraud spans).
template <class Px, int Mode>
struct BlendedColour {
  BlendRows blendRows = blend_rows(Mode);
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t d) const { return blend<Px>(blendRows, c, d); }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels d) const {
    return simd::blend<Px, Mode>(c, d);
  }
  [[gnu::always_inline]] simd::Pixels operator()(const simd::Levels& f, simd::Pixels d) const {
    return simd::blend<Px, Mode>(f, d);
  }
};

// The mask-bit rule: a texel with the mask bit is blended, any other written as it is.
template <class Px, int Mode>
struct MaskBlendedColour {
  BlendRows blendRows = blend_rows(Mode);
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t d) const {
    return blend_when_masked<Px>(blendRows, c, d);
  }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels d) const {
    return simd::blend_when_masked<Px, Mode>(c, d);
  }
};

// The case of a raw semi-transparent primitive: blended, or by the mask-bit rule.
template <class Px, int Mode, bool MaskSelectsBlend>
using RawSemiColour = std::conditional_t<MaskSelectsBlend, MaskBlendedColour<Px, Mode>, BlendedColour<Px, Mode>>;

// Modulated, then blended with d.
template <class Px, int Mode>
struct ModulatedBlendedColour {
  BlendRows blendRows = blend_rows(Mode);
  ModRows rows;
  simd::Levels levels;
  explicit ModulatedBlendedColour(const ModRows& m)
      : rows(m), levels(simd::levels_of(m.redLevel, m.greenLevel, m.blueLevel)) {}
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t d) const {
    return blend_channels<Px>(blendRows, modulate_channels<Px>(rows, c), d);
  }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels d) const {
    return simd::blend<Px, Mode>(simd::modulate<Px>(levels, c), d);
  }
};

// Modulated, then by the mask-bit rule of the texel: blended with d by its modulated
// channels, or written by them. The modulated channels go to the blend as they are, never
// packed and taken apart.
template <class Px, int Mode>
struct ModulatedMaskBlendedColour {
  BlendRows blendRows = blend_rows(Mode);
  ModRows rows;
  simd::Levels levels;
  explicit ModulatedMaskBlendedColour(const ModRows& m)
      : rows(m), levels(simd::levels_of(m.redLevel, m.greenLevel, m.blueLevel)) {}
  [[gnu::always_inline]] uint16_t operator()(uint16_t c, uint16_t d) const {
    return blend_when_masked<Px>(blendRows, c, modulate_channels<Px>(rows, c), d);
  }
  [[gnu::always_inline]] simd::Pixels operator()(simd::Pixels c, simd::Pixels d) const {
    return simd::blend_when_masked<Px, Mode>(c, simd::modulate<Px>(levels, c), d);
  }
};
