/*
 * Acts on another process's window through X events: it finds the window by the working folder of
 * the process that owns it, then asks it to close or sends it key presses. XCloseWindowOf does
 * this once in the caller's thread. XKeyPresser runs Loop in a thread of its own with its own
 * display connection, from construction to destruction. The two sides share state_, which reports
 * whether the display opened, stop_, which ends the loop, and the count in presses_.
 */
#include "tests/support/x_keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace {

// Xlib, loaded when a test needs it, so that no test program links it.
struct Xlib {
    void* lib = nullptr;
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    Atom (*InternAtom)(Display*, const char*, Bool);
    KeySym (*StringToKeysym)(const char*);
    KeyCode (*KeysymToKeycode)(Display*, KeySym);
    Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*);
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*);
    int (*Flush)(Display*);
    int (*Free)(void*);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);

    // False when the library or one of the functions is missing; the callers then use none of the
    // pointers.
    bool Load() {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        auto get = [&](auto& fn, const char* name) {
            // decltype(fn) is a reference here, which must be stripped to get the pointer type for
            // the cast.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return get(OpenDisplay, "XOpenDisplay") && get(CloseDisplay, "XCloseDisplay") &&
               get(InternAtom, "XInternAtom") && get(StringToKeysym, "XStringToKeysym") &&
               get(KeysymToKeycode, "XKeysymToKeycode") && get(QueryTree, "XQueryTree") &&
               get(GetWindowProperty, "XGetWindowProperty") && get(SendEvent, "XSendEvent") &&
               get(Flush, "XFlush") && get(Free, "XFree") && get(SetErrorHandler, "XSetErrorHandler");
    }
};

// A window may close between the listing and the look at its property: the
// error is no reason to end the test program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string CwdOf(unsigned long pid) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/%lu/cwd", pid);
    const ssize_t n = readlink(link, path, sizeof path);
    // A process that has gone or may not be looked into gives an empty string, which matches no
    // resolved folder.
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::string RealPath(const std::string& p) {
    char out[PATH_MAX];
    // The cwd link in /proc is already free of symbolic links, so the folder must be resolved too
    // or the comparison would fail. A path that cannot be resolved is used as given.
    return realpath(p.c_str(), out) ? std::string(out) : p;
}

// The top-level window whose process runs in the folder (0: none yet).
Window WindowOf(Xlib& x, Display* d, Atom pidAtom, const std::string& folder) {
    // The search covers the direct children of the root window and stops at the first match.
    Window root = DefaultRootWindow(d), r = 0, p = 0, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (!x.QueryTree(d, root, &r, &p, &kids, &n)) return 0;
    for (unsigned k = 0; k < n && !found; ++k) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* prop = nullptr;
        // Xlib hands back 32-bit items as an array of long, even where long has 64 bits, which is
        // why the id is read as unsigned long.
        if (x.GetWindowProperty(d, kids[k], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                &prop) == Success &&
            prop && items == 1 && CwdOf(*reinterpret_cast<unsigned long*>(prop)) == folder)
            found = kids[k];
        // Xlib allocated the property, so it is freed for windows that did not match too.
        if (prop) x.Free(prop);
    }
    if (kids) x.Free(kids);
    return found;
}

}  // namespace

bool XCloseWindowOf(const std::string& folder) {
    Xlib x;
    Display* d = x.Load() ? x.OpenDisplay(nullptr) : nullptr;
    if (!d) return false;
    // The error handler belongs to the whole process, so the earlier one is kept and put back at
    // the end.
    const XErrorHandler previous = x.SetErrorHandler(IgnoreXError);
    const Window target = WindowOf(x, d, x.InternAtom(d, "_NET_WM_PID", False), RealPath(folder));
    if (target) {
        // What a window manager sends when the close button is pressed.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = x.InternAtom(d, "WM_PROTOCOLS", False);
        // Format 32 makes the message's data count as longs, matching the use of data.l.
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(x.InternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        x.SendEvent(d, target, False, NoEventMask, &e);
        x.Flush(d);
    }
    // Closing the display brings in any errors still pending, so it comes before the old handler
    // returns.
    x.CloseDisplay(d);
    x.SetErrorHandler(previous);
    return target != 0;
}

XKeyPresser::XKeyPresser(const std::string& folder, const std::string& keysym, int holdMs, int gapMs)
    : XKeyPresser(folder, std::vector<std::string>{keysym}, holdMs, gapMs) {}

XKeyPresser::XKeyPresser(const std::string& folder, const std::vector<std::string>& keysyms, int holdMs, int gapMs)
    : folder_(RealPath(folder)), keysyms_(keysyms), holdMs_(holdMs), gapMs_(gapMs) {
    // Started in the body, once the members that Loop reads are initialised.
    thread_ = std::thread([this] { Loop(); });
    // Ready once the thread has opened the display (or failed to).
    while (state_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

XKeyPresser::~XKeyPresser() {
    stop_ = true;
    // Loop uses this object's members, so the thread must have ended before they are destroyed.
    if (thread_.joinable()) thread_.join();
}

void XKeyPresser::Loop() {
    Xlib x;
    Display* d = x.Load() ? x.OpenDisplay(nullptr) : nullptr;
    if (!d) {
        // Any value but 0 ends the constructor's wait, so a missing display does not hang the
        // test.
        state_ = -1;
        return;
    }
    const XErrorHandler previous = x.SetErrorHandler(IgnoreXError);
    const Atom pidAtom = x.InternAtom(d, "_NET_WM_PID", False);
    std::vector<KeyCode> codes;
    for (const std::string& k : keysyms_) codes.push_back(x.KeysymToKeycode(d, x.StringToKeysym(k.c_str())));
    size_t next = 0;
    // Set after the key codes are worked out, so the constructor returns with the loop ready to
    // send.
    state_ = 1;
    auto sleepMs = [&](int ms) {
        // Sleeping in steps of 10 ms lets a stop cut a long wait short; 25 ms becomes three steps,
        // 30 ms.
        for (int t = 0; t < ms && !stop_.load(); t += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    while (!stop_.load()) {
        // Looked up afresh for each key, so the presser may start before the window exists and can
        // follow one that is opened again.
        const Window target = WindowOf(x, d, pidAtom, folder_);
        if (!target) {
            sleepMs(50);
            continue;
        }
        const KeyCode code = codes.empty() ? 0 : codes[next];
        // The keys take turns, three of them as 0, 1, 2, 0, and a turn is used up only when a
        // window was found.
        next = codes.empty() ? 0 : (next + 1) % codes.size();
        // The stop flag is not tested between the two events, so a press is still followed by its
        // release; only the hold gets shorter.
        for (int down = 1; down >= 0; --down) {
            XEvent e{};
            e.xkey.type = down ? KeyPress : KeyRelease;
            e.xkey.display = d;
            e.xkey.window = target;
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.time = CurrentTime;
            e.xkey.same_screen = True;
            e.xkey.keycode = code;
            x.SendEvent(d, target, True, down ? KeyPressMask : KeyReleaseMask, &e);
            x.Flush(d);
            // Counts the presses sent, which does not show that the window has handled them.
            if (down) ++presses_;
            sleepMs(down ? holdMs_ : gapMs_);
        }
    }
    x.CloseDisplay(d);
    x.SetErrorHandler(previous);
}
