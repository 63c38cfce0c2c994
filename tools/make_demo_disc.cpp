// Writes the demo disc image: make_demo_disc OUTPUT.bin
#include <cstdio>

#include "tools/lib/demo_disc.h"

// Exit code 2 means wrong usage and 1 a failed write; the image is built before the write is
// attempted.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bin\n", argv[0]);
        return 2;
    }
    if (!tools::WriteFileBytes(argv[1], tools::BuildDemoDisc())) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
