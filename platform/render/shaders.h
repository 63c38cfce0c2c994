// The GLSL sources of the four programs. One shared source holds both
// stages; the prologues pick the stage and the defines the texture format.
#pragma once

extern const char* const ShaderVertexPrologue;
extern const char* const ShaderFragmentPrologue;
extern const char* const ShaderSharedSource;
// Defines of the programs by texture format (0 4-bit, 1 8-bit, 2 16-bit,
// 3 plain host texture).
extern const char* const ShaderFormatDefines[4];
