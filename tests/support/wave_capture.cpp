/*
 * Runs a child program with its sound sent to a WAVE file and turns that file into samples a test
 * can measure. RunChildIntoWaveWriter ties the steps together: it writes the configuration, starts
 * the child through the shell, reads the capture and removes both temporary files.
 * WaveFileFinished is a separate, stricter check of a file's header, and WaveRms gives the
 * loudness of a stretch of the capture.
 */
#include "tests/support/wave_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/sound/spu_platform.h"

WaveCapture ReadWaveFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    WaveCapture w;
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return w;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t len;
        std::memcpy(&len, &d[pos + 4], 4);
        // Offsets count from the chunk's start: 8 bytes of id and length, a 2-byte format tag,
        // then channels at 10, rate at 12 and bits at 22.
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && pos + 24 <= d.size()) {
            w.channels = d[pos + 10] | d[pos + 11] << 8;
            std::memcpy(&w.rate, &d[pos + 12], 4);
            w.bits = d[pos + 22] | d[pos + 23] << 8;
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            // Needs the fmt chunk to have come first: 16-bit stereo steps 4 bytes at a time and
            // keeps the first 2, and without 16 bits nothing is kept.
            size_t frame = size_t(std::max(1, w.channels)) * 2;
            for (size_t i = pos + 8; i + frame <= d.size() && w.bits == 16; i += frame)
                w.samples.push_back(int16_t(d[i] | d[i + 1] << 8));
            break;
        }
        // Chunks start at even offsets, so an odd length has a pad byte after it: length 5 moves
        // on by 14.
        pos += 8 + size_t(len) + (len & 1);
    }
    return w;
}

bool WaveFileFinished(const std::string& path, std::string* why) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return fail("no RIFF WAVE file (" + std::to_string(d.size()) + " bytes)");
    uint32_t riff;
    std::memcpy(&riff, &d[4], 4);
    // The RIFF size leaves out its own 8 bytes of id and length: a file of 1044 bytes must say
    // 1036.
    if (uint64_t(riff) + 8 != d.size())
        return fail("RIFF size " + std::to_string(riff) + " for a file of " + std::to_string(d.size()) + " bytes");
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t len;
        std::memcpy(&len, &d[pos + 4], 4);
        if (std::memcmp(&d[pos], "data", 4) == 0) {
            // The data must run exactly to the end of the file, so a chunk after them fails the
            // check as well.
            if (uint64_t(len) != d.size() - pos - 8)
                return fail("data size " + std::to_string(len) + " for " + std::to_string(d.size() - pos - 8) +
                            " bytes of data");
            return true;
        }
        pos += 8 + size_t(len) + (len & 1);
    }
    return fail("no data chunk");
}

std::string WaveWriterEnvironment(const std::string& wavPath, const std::string& confPath) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a child can read it.
    std::ofstream(confPath) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = "
                            << wavPath << "\n";
    return "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + confPath + "'";
}

double WaveRms(const WaveCapture& w, double fromMs, double toMs) {
    // The samples hold one channel, so time maps straight to an index: 500 ms at 44100 Hz is
    // 22050.
    size_t a = size_t(std::max(0.0, fromMs) * w.rate / 1000.0), b = size_t(toMs * w.rate / 1000.0);
    b = std::min(b, w.samples.size());
    // -1 keeps an empty stretch apart from true silence, which gives 0.
    if (b <= a) return -1;
    double e = 0;
    for (size_t i = a; i < b; ++i) e += double(w.samples[i]) * w.samples[i];
    return std::sqrt(e / double(b - a));
}

std::string SelfExecutable() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool RunChildIntoWaveWriter(const std::string& program, const std::string& environment, WaveCapture& out,
                            const std::string& outputPath) {
    static int runs = 0;
    // The process id and the counter keep the files of parallel test programs and of repeated runs
    // apart.
    std::string base = testing::TempDir() + "/dm_wave_" + std::to_string(::getpid()) + "_" + std::to_string(++runs);
    std::string wav = base + ".wav", conf = base + ".conf";
    const std::string writer = WaveWriterEnvironment(wav, conf);
    // A name without a folder is a test of this very program, run alone.
    const std::string run =
        program.find('/') == std::string::npos ? "'" + SelfExecutable() + "' --gtest_filter=" + program : program;
    std::string cmd = environment + " " + writer + " " + run + " >'" +
                      (outputPath.empty() ? std::string("/dev/null") : outputPath) + "' 2>&1";
    bool ok = std::system(cmd.c_str()) == 0;
    // Read whether or not the child succeeded, and before the file is removed.
    out = ReadWaveFile(wav);
    std::remove(wav.c_str());
    std::remove(conf.c_str());
    return ok;
}

void CloseOpenAlDevice() { ZerI_SPUAL_Finalise(); }
