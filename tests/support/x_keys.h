// A player at the keyboard for the program's process tests: from a thread
// of its own, a key of the X display the tests run on is pressed and let go
// over and over, sent to the window of the one process that runs in the
// test's folder (the tests share one virtual display, so the keys must not
// reach the windows of other tests). The menus the program shows before
// its first map wait for such a player.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class XKeyPresser {
   public:
    // keysym: an X key name ("space", "Return"); holdMs and gapMs: how long
    // the key is down and up at each press.
    XKeyPresser(const std::string& folder, const std::string& keysym, int holdMs = 150, int gapMs = 150);
    // A sequence of keys, one press each, over and over from the first.
    XKeyPresser(const std::string& folder, const std::vector<std::string>& keysyms, int holdMs = 150,
                int gapMs = 150);
    ~XKeyPresser();
    XKeyPresser(const XKeyPresser&) = delete;
    XKeyPresser& operator=(const XKeyPresser&) = delete;

    // False when X or the display could not be opened (no presses are made).
    bool Ready() const { return state_.load() == 1; }
    // Presses sent so far.
    int Presses() const { return presses_.load(); }

   private:
    void Loop();

    std::string folder_;
    std::vector<std::string> keysyms_;
    int holdMs_, gapMs_;
    std::atomic<int> state_{0};  // 0 starting, 1 ready, -1 no display
    std::atomic<bool> stop_{false};
    std::atomic<int> presses_{0};
    std::thread thread_;
};

// The window close button of the one process that runs in the folder: the
// window manager's WM_DELETE_WINDOW message sent to its window. False when
// X or such a window could not be found.
bool XCloseWindowOf(const std::string& folder);
