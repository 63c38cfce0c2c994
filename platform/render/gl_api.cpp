/*
 * Defines the renderer's GL function pointers, then fills and clears them, all by expanding the
 * same two macro lists of the header, so a new entry point needs only its line there.
 */
#include "platform/render/gl_api.h"

#include "platform/render/render_context.h"

namespace gl {
#define DM_GL_DEFINE(type, name, text) type name = nullptr;
DM_GL_REQUIRED(DM_GL_DEFINE)
DM_GL_OPTIONAL(DM_GL_DEFINE)
#undef DM_GL_DEFINE
}  // namespace gl

namespace {
bool g_loaded = false;
}

bool GR_LoadRendererEntryPoints() {
    static const GR_GLEntryPoint entries[] = {
#define DM_GL_ENTRY_REQ(type, name, text) {text, reinterpret_cast<void**>(&gl::name), true},
#define DM_GL_ENTRY_OPT(type, name, text) {text, reinterpret_cast<void**>(&gl::name), false},
        DM_GL_REQUIRED(DM_GL_ENTRY_REQ) DM_GL_OPTIONAL(DM_GL_ENTRY_OPT)
#undef DM_GL_ENTRY_REQ
#undef DM_GL_ENTRY_OPT
    };
    // A missing optional entry leaves its pointer null without failing the load, so it must be
    // tested before a call.
    g_loaded = GR_LoadGLEntryPoints(entries, sizeof(entries) / sizeof(entries[0]));
    return g_loaded;
}

bool GR_RendererEntryPointsLoaded() { return g_loaded; }

void GR_ForgetRendererEntryPoints() {
#define DM_GL_FORGET(type, name, text) gl::name = nullptr;
    DM_GL_REQUIRED(DM_GL_FORGET)
    DM_GL_OPTIONAL(DM_GL_FORGET)
#undef DM_GL_FORGET
    g_loaded = false;
}
