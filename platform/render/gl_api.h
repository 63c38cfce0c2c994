// The GL entry points the renderer calls, resolved at start-up through the
// render context's loader (nothing is linked statically, so a driver without
// a feature is found at start-up, not at the first draw).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#define DM_GL_REQUIRED(X)                                                   \
    X(decltype(&::glClear), Clear, "glClear")                                     \
    X(decltype(&::glClearColor), ClearColor, "glClearColor")                      \
    X(decltype(&::glClearDepth), ClearDepth, "glClearDepth")                      \
    X(decltype(&::glClearStencil), ClearStencil, "glClearStencil")                \
    X(decltype(&::glViewport), Viewport, "glViewport")                            \
    X(decltype(&::glScissor), Scissor, "glScissor")                               \
    X(decltype(&::glEnable), Enable, "glEnable")                                  \
    X(decltype(&::glDisable), Disable, "glDisable")                               \
    X(decltype(&::glBlendFunc), BlendFunc, "glBlendFunc")                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate") \
    X(PFNGLBLENDCOLORPROC, BlendColor, "glBlendColor")                      \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, "glBlendEquationSeparate") \
    X(decltype(&::glDepthFunc), DepthFunc, "glDepthFunc")                         \
    X(decltype(&::glStencilFunc), StencilFunc, "glStencilFunc")                   \
    X(decltype(&::glStencilOp), StencilOp, "glStencilOp")                         \
    X(decltype(&::glGenTextures), GenTextures, "glGenTextures")                   \
    X(decltype(&::glDeleteTextures), DeleteTextures, "glDeleteTextures")          \
    X(decltype(&::glBindTexture), BindTexture, "glBindTexture")                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")             \
    X(decltype(&::glTexImage2D), TexImage2D, "glTexImage2D")                      \
    X(decltype(&::glTexSubImage2D), TexSubImage2D, "glTexSubImage2D")             \
    X(decltype(&::glTexParameteri), TexParameteri, "glTexParameteri")             \
    X(decltype(&::glGetTexImage), GetTexImage, "glGetTexImage")                   \
    X(decltype(&::glPixelStorei), PixelStorei, "glPixelStorei")                   \
    X(decltype(&::glReadPixels), ReadPixels, "glReadPixels")                      \
    X(decltype(&::glFlush), Flush, "glFlush")                                     \
    X(decltype(&::glFinish), Finish, "glFinish")                                  \
    X(decltype(&::glGetString), GetString, "glGetString")                         \
    X(decltype(&::glGetError), GetError, "glGetError")                            \
    X(decltype(&::glGetIntegerv), GetIntegerv, "glGetIntegerv")                   \
    X(decltype(&::glGetFloatv), GetFloatv, "glGetFloatv")                         \
    X(decltype(&::glDrawArrays), DrawArrays, "glDrawArrays")                      \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                      \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")             \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                      \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                      \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, "glBufferSubData")             \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, "glMapBufferRange")          \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, "glUnmapBuffer")                   \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays") \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer") \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")             \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                   \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")    \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")             \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation") \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation, "glBindFragDataLocation") \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                   \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog") \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                      \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation") \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f, "glUniform2f")                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv")    \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers") \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")       \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D") \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, "glCheckFramebufferStatus") \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")      \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, "glGenRenderbuffers")    \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, "glDeleteRenderbuffers") \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, "glBindRenderbuffer")    \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, "glRenderbufferStorage") \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, "glFramebufferRenderbuffer")

// KHR_debug: debug groups label the draw batches in GL debuggers when the
// driver has them. Dual-source blending (core in 3.3, ARB_blend_func_extended
// before) and the extension list let batches of several semi-transparency
// modes share one draw where the driver can blend them in one pass.
#define DM_GL_OPTIONAL(X)                                                   \
    X(PFNGLPUSHDEBUGGROUPPROC, PushDebugGroup, "glPushDebugGroup")          \
    X(PFNGLPOPDEBUGGROUPPROC, PopDebugGroup, "glPopDebugGroup")             \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, BindFragDataLocationIndexed, "glBindFragDataLocationIndexed") \
    X(PFNGLGETSTRINGIPROC, GetStringi, "glGetStringi")

namespace gl {
#define DM_GL_DECLARE(type, name, text) extern type name;
DM_GL_REQUIRED(DM_GL_DECLARE)
DM_GL_OPTIONAL(DM_GL_DECLARE)
#undef DM_GL_DECLARE
}  // namespace gl

// Resolves every entry point for the current context. False (logged) when
// a required one is missing.
bool GR_LoadRendererEntryPoints();
// True after a successful GR_LoadRendererEntryPoints, until the context they
// were resolved for is gone.
bool GR_RendererEntryPointsLoaded();
// Sets every entry point back to null: the addresses belong to the context
// they were resolved for (another start may get its context from another
// GL library), so none outlives it.
void GR_ForgetRendererEntryPoints();
