// The GLSL sources of the four programs. One shared source holds both
// stages; the prologues pick the stage and the defines the texture format.
#pragma once

extern const char* const ShaderVertexPrologue;
extern const char* const ShaderFragmentPrologue;
extern const char* const ShaderSharedSource;
// Defines of the programs by texture format (0 4-bit, 1 8-bit, 2 16-bit,
// 3 plain host texture), and 4: untextured batches, which in every palette
// format read the white texture as 0xFFFF; their own program gives the same
// colour without two texture reads per pixel.
extern const char* const ShaderFormatDefines[5];
