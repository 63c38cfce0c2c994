// The present's own cost, apart from the game: the window's copy of a
// frame target's picture (GR_PresentSurface) and the swap, 200 times over,
// with nothing else drawn. On a software rasteriser every pixel the copy
// writes into the window goes through a textured pass, so this is the floor
// of what a frame shown from a target costs over one drawn in the window
// itself, and of what an internal resolution costs over "window".
// BM_Present/<window width>/<internal>/<nearest>/<copy>: a window of that
// width (height three quarters of it), a target laid out for the internal
// resolution (0: "window", the window's size; n: n times the console's
// 320 x 240), scaled with the linear filter (nearest 0) or the nearest (1);
// copy 0 swaps without the copy (the swap's own cost). Counters:
//   cpu_ms_per_present  the process's CPU time (every thread: the
//                       rasteriser's threads too) per present;
//   ns_per_pixel        that over the window's pixels.
// Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 (and LP_NUM_THREADS as the
// test command sets it, or unset); compare the cases run by run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/host/zeri_host.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/render_target.h"
#include "platform/system/settings.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_Present(benchmark::State& state) {
    const int width = int(state.range(0)), height = width * 3 / 4;
    const int internal = int(state.range(1));
    const bool copy = state.range(3) != 0;
    ZerI_Settings = ZerI_Settings_Defaults();
    ZerI_Settings.windowWidth = width;
    ZerI_Settings.windowHeight = height;
    ZerI_Settings.internalResolution = internal > 0 ? internal : SETTINGS_RESOLUTION_WINDOW;
    ZerI_Settings.scaleLinear = state.range(2) == 0;
    if (!ZerI_Initialise("Duskmoor present bench")) {
        state.SkipWithError("no platform (run under xvfb-run)");
        return;
    }
    const GR_Surface* target = GR_Target(0, GR_FrameLayout());
    if (!target || RenderWidth != width || RenderHeight != height) {
        state.SkipWithError("no target, or the window did not get its size");
        ZerI_Finalise();
        return;
    }
    // A picture in the target, as a frame would leave it.
    gl::BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    gl::ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    constexpr int PRESENTS = 200;
    double cpu = 0;
    for (auto _ : state) {
        // One present first: the copy's shader is compiled then, not timed.
        GR_PresentSurface(*target);
        SDL_GL_SwapWindow(GR_Window);
        gl::Finish();
        const double c0 = CpuSeconds();
        for (int i = 0; i < PRESENTS; ++i) {
            if (copy) GR_PresentSurface(*target);
            SDL_GL_SwapWindow(GR_Window);
        }
        gl::Finish();
        cpu += CpuSeconds() - c0;
    }
    const double presents = double(PRESENTS) * double(state.iterations());
    state.counters["cpu_ms_per_present"] = benchmark::Counter(1000.0 * cpu / presents);
    state.counters["ns_per_pixel"] = benchmark::Counter(1e9 * cpu / presents / (double(width) * height));
    ZerI_Finalise();
}
BENCHMARK(BM_Present)
    ->ArgNames({"width", "internal", "nearest", "copy"})
    ->Args({640, 0, 0, 0})
    ->Args({640, 0, 0, 1})
    ->Args({1280, 0, 0, 1})
    ->Args({1280, 2, 0, 0})
    ->Args({1280, 2, 0, 1})
    ->Args({1280, 2, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
