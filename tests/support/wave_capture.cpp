#include "tests/support/wave_capture.h"

#include <AL/alc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

WaveCapture ReadWaveFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    WaveCapture w;
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return w;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t len;
        std::memcpy(&len, &d[pos + 4], 4);
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && pos + 24 <= d.size()) {
            w.channels = d[pos + 10] | d[pos + 11] << 8;
            std::memcpy(&w.rate, &d[pos + 12], 4);
            w.bits = d[pos + 22] | d[pos + 23] << 8;
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            size_t frame = size_t(std::max(1, w.channels)) * 2;
            for (size_t i = pos + 8; i + frame <= d.size() && w.bits == 16; i += frame)
                w.samples.push_back(int16_t(d[i] | d[i + 1] << 8));
            break;
        }
        pos += 8 + size_t(len) + (len & 1);
    }
    return w;
}

double WaveRms(const WaveCapture& w, double fromMs, double toMs) {
    size_t a = size_t(std::max(0.0, fromMs) * w.rate / 1000.0), b = size_t(toMs * w.rate / 1000.0);
    b = std::min(b, w.samples.size());
    if (b <= a) return -1;
    double e = 0;
    for (size_t i = a; i < b; ++i) e += double(w.samples[i]) * w.samples[i];
    return std::sqrt(e / double(b - a));
}

std::string SelfExecutable() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool RunChildIntoWaveWriter(const std::string& program, const std::string& environment, WaveCapture& out,
                            const std::string& outputPath) {
    static int runs = 0;
    std::string base = testing::TempDir() + "/dm_wave_" + std::to_string(::getpid()) + "_" + std::to_string(++runs);
    std::string wav = base + ".wav", conf = base + ".conf";
    std::ofstream(conf) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wav
                        << "\n";
    // A name without a folder is a test of this very program, run alone.
    const std::string run =
        program.find('/') == std::string::npos ? "'" + SelfExecutable() + "' --gtest_filter=" + program : program;
    std::string cmd = environment + " ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "' " + run + " >'" +
                      (outputPath.empty() ? std::string("/dev/null") : outputPath) + "' 2>&1";
    bool ok = std::system(cmd.c_str()) == 0;
    out = ReadWaveFile(wav);
    std::remove(wav.c_str());
    std::remove(conf.c_str());
    return ok;
}

void CloseOpenAlDevice() {
    ALCcontext* ctx = alcGetCurrentContext();
    if (!ctx) return;
    ALCdevice* dev = alcGetContextsDevice(ctx);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
}
