// The GLSL sources of the four programs. One shared source holds both
// stages; the prologues pick the stage and the defines the texture format.
#pragma once

extern const char* const ShaderVertexPrologue;
extern const char* const ShaderFragmentPrologue;
// The fragment prologue of the framebuffer-fetch programs.
extern const char* const ShaderFragmentPrologueFetch;
extern const char* const ShaderSharedSource;
// Defines of the programs by texture format (0 4-bit, 1 8-bit, 2 16-bit,
// 3 plain host texture), and 4: untextured batches, which in every palette
// format read the white texture as 0xFFFF; their own program gives the same
// colour without two texture reads per pixel.
extern const char* const ShaderFormatDefines[5];
// Defines of the blend variants: 0 the batch's own blend state, 1 every
// mode but subtraction in one blend state through dual-source blending, 2
// every mode blended in the shader from the fetched framebuffer colour.
extern const char* const ShaderBlendDefines[3];
