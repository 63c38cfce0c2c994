// Listening tests: a helper program plays into OpenAL Soft's wave writer,
// and the test that started it reads back what it wrote.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WaveCapture {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // first channel
};

// Reads a RIFF WAVE file of 16-bit samples (empty on any other file). The
// writer fixes its chunk sizes only when the device closes, so the data are
// read to the end of the file.
WaveCapture ReadWaveFile(const std::string& path);

// True when the file is a RIFF WAVE file whose writer finished it: the RIFF
// and data sizes in its header fit the file (OpenAL Soft's wave writer
// fills them in when the device is closed). Else false, with what is wrong
// in why.
bool WaveFileFinished(const std::string& path, std::string* why = nullptr);

// Writes an OpenAL Soft configuration that sends the output to the wave
// writer's file wavPath (mono, 16-bit, 44100 Hz) and returns the
// environment assignments that select it for a child process.
std::string WaveWriterEnvironment(const std::string& wavPath, const std::string& confPath);

// Root mean square of the samples between two times, or -1 for no samples.
double WaveRms(const WaveCapture& w, double fromMs, double toMs);

// The running test program, to start a child test of it.
std::string SelfExecutable();

// Runs the helper program `program` (a test's child: its path and
// arguments; a bare name is a test of this program, run alone) in a child
// process with the given extra environment assignments ("NAME=value ..."),
// its sound going to OpenAL Soft's wave writer (mono, 16-bit, 44100 Hz).
// True when the child succeeded; the capture is in `out`. The child's
// standard output and error go to `outputPath` (none: dropped).
bool RunChildIntoWaveWriter(const std::string& program, const std::string& environment, WaveCapture& out,
                            const std::string& outputPath = "");

// Closes the sound processor's OpenAL context and device (the platform's
// own shutdown of them), so the wave writer completes its file.
void CloseOpenAlDevice();
