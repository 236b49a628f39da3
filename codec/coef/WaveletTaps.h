// codec/coef/WaveletTaps.h: the analysis low-pass taps of the five wavelet types. Every other
// filter (high-pass, synthesis) is derived from these in CBlockTransform::SetWavelet.
#pragma once

// The orthonormal Daubechies scaling filters rounded to seven significant digits, each stored as
// the float nearest to that decimal. The Haar tap is deliberately 0.7071068f and not 1/sqrt(2):
// the two differ by one unit in the last place, and every .let file depends on this one.
// clang-format off
inline constexpr float kHaarTaps[2]  = {0.7071068f, 0.7071068f};
inline constexpr float kDaub4Taps[4] = {0.4829629f, 0.8365163f, 0.2241439f, -0.1294095f};
inline constexpr float kDaub6Taps[6] = {0.3326706f, 0.8068915f, 0.4598775f, -0.135011f,
                                        -0.0854413f, 0.0352263f};
inline constexpr float kDaub8Taps[8] = {0.2303778f, 0.7148466f, 0.6308808f, -0.0279838f,
                                        -0.1870348f, 0.0308414f, 0.032883f, -0.0105974f};
// clang-format on

// The longest filter; a transform's scratch line needs this many entries beyond the block side.
constexpr int MAX_TAPS = 8;
