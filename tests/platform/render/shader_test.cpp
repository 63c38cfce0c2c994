// A program that does not build is reported and refused, so start-up can
// fail instead of drawing nothing for the whole run.
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "platform/render/shaders.h"
#include "tests/platform/render/render_fixture.h"

namespace {
struct ShaderTest : RenderFixture {};

// The same broken body goes to both stages, and the log must name the vertex stage, the fragment
// stage and the link, so compiling has to carry on past the first failure.
TEST_F(ShaderTest, BrokenSourceLogsTheStageAndGivesNoProgram) {
    StartCapture();
    uint32_t program = GR_Shader_Compile("#define FORMAT_16BIT\n", "void main() { this is not GLSL; }\n");
    std::string out = EndCapture();
    EXPECT_EQ(program, 0u);
    EXPECT_NE(out.find("[Zer-I] [GR_Shader_CheckShaderStatus] - "), std::string::npos) << out;
    EXPECT_NE(out.find("[Zer-I] [GR_Shader_Compile] - Failed to compile Vertex Shader!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Zer-I] [GR_Shader_Compile] - Failed to compile Fragment Shader!\n"), std::string::npos);
    EXPECT_NE(out.find("[Zer-I] [GR_Shader_Compile] - Failed to link Shader!\n"), std::string::npos);
}

TEST_F(ShaderTest, EveryFormatBuildsFromTheSharedSource) {
    // One source serves all five formats and only the defines differ, so an edit to it must build
    // under each set.
    for (int f = 0; f < 5; ++f) {
        uint32_t program = GR_Shader_Compile(ShaderFormatDefines[f], ShaderSharedSource);
        EXPECT_NE(program, 0u) << "format " << f;
        // Zero is the failure value, so only a real program is deleted.
        if (program) gl::DeleteProgram(program);
    }
    EXPECT_EQ(PBO_Init(PixelPackRing), -1) << "the ring of the running renderer is not made twice";
}
}  // namespace
