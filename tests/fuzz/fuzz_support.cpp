/*
 * Keeps one memfd for the whole process, rewrites it with each image and gives Disc_Open its /proc
 * path.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include "core/disc_image.h"

namespace fuzz {

namespace {
int ImageFd() {
    static int fd = memfd_create("dm_fuzz_disc", 0);
    return fd;
}
}  // namespace

int DiscImageFd() { return ImageFd(); }

bool OpenDiscImage(const uint8_t* data, size_t size) {
    const int fd = ImageFd();
    // Without the truncation a shorter image would keep a longer predecessor's tail.
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked, so each pass resumes at done.
        ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return Disc_Open(path.c_str());
}

bool OpenDiscImage(const std::vector<uint8_t>& image) { return OpenDiscImage(image.data(), image.size()); }

}  // namespace fuzz
