#include "tools/lib/demo_sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/lib/adpcm_writer.h"
#include "tools/lib/seq_writer.h"

namespace tools {

namespace {

constexpr double kRate = 44100.0;  // a sample plays at this rate on its centre note

// Periods that fill whole ADPCM blocks (28 samples), so that a looped
// instrument repeats without a seam: 84 samples is 525 Hz (C5 + 6 cents),
// 168 samples C4, 336 samples C3.
constexpr int kPeriodC5 = 84;
constexpr int kPeriodC4 = 168;
constexpr int kPeriodC3 = 336;

std::vector<int16_t> ToPcm(const std::vector<double>& v, double peak) {
    double top = 0;
    for (double x : v) top = std::max(top, std::fabs(x));
    std::vector<int16_t> pcm(v.size());
    for (size_t i = 0; i < v.size(); ++i) pcm[i] = int16_t(std::lround(top > 0 ? v[i] / top * peak : 0.0));
    return pcm;
}

// `repeats` periods of a wave made of the given harmonic amplitudes.
std::vector<int16_t> Harmonics(int period, const std::vector<double>& amplitudes, int repeats, double peak) {
    std::vector<double> v(size_t(period * repeats));
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t k = 0; k < amplitudes.size(); ++k)
            v[i] += amplitudes[k] * std::sin(2.0 * M_PI * double(k + 1) * double(i) / period);
    return ToPcm(v, peak);
}

// A looping instrument: the whole sample repeats.
std::vector<uint8_t> LoopedWave(int period, const std::vector<double>& amplitudes, double peak) {
    return EncodeAdpcm(Harmonics(period, amplitudes, 4, peak), 0);
}

// A plucked string (Karplus-Strong) of the given period, dying away.
std::vector<uint8_t> Pluck(int period, double seconds, double damping, uint32_t seed) {
    std::vector<double> line(static_cast<size_t>(period));
    for (double& x : line) {
        seed = seed * 1664525u + 1013904223u;
        x = double(int32_t(seed >> 8) % 2001 - 1000) / 1000.0;
    }
    std::vector<double> v(size_t(seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t a = i % size_t(period), b = (i + 1) % size_t(period);
        v[i] = line[a];
        line[a] = damping * 0.5 * (line[a] + line[b]);
    }
    return EncodeAdpcm(ToPcm(v, 14000.0));
}

// Decaying partials (frequency in Hz, amplitude, decay time in seconds).
struct Partial {
    double hz, amplitude, decay;
};
std::vector<uint8_t> Struck(const std::vector<Partial>& partials, double seconds, double peak) {
    std::vector<double> v(size_t(seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / kRate;
        for (const Partial& p : partials) v[i] += p.amplitude * std::exp(-t / p.decay) * std::sin(2.0 * M_PI * p.hz * t);
    }
    return EncodeAdpcm(ToPcm(v, peak));
}

// A sine sliding from one frequency to another, fading out.
std::vector<uint8_t> Chirp(double fromHz, double toHz, double seconds, double peak) {
    std::vector<double> v(size_t(seconds * kRate));
    double phase = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / double(v.size());
        phase += 2.0 * M_PI * (fromHz + (toHz - fromHz) * t) / kRate;
        v[i] = std::sin(phase) * (1.0 - t) * std::min(1.0, double(i) / 200.0);
    }
    return EncodeAdpcm(ToPcm(v, peak));
}

// Noise through a one-pole low pass, swelling and fading.
std::vector<uint8_t> Gust(double seconds, double smoothing, uint32_t seed, double peak) {
    std::vector<double> v(size_t(seconds * kRate));
    double y = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double n = double(int32_t(seed >> 8) % 2001 - 1000) / 1000.0;
        y += smoothing * (n - y);
        v[i] = y * std::sin(M_PI * double(i) / double(v.size()));
    }
    return EncodeAdpcm(ToPcm(v, peak));
}

VabToneDef Tone(uint8_t centre, int16_t vag, uint8_t priority, uint16_t adsr2) {
    VabToneDef t;
    t.priority = priority;
    t.centerNote = centre;
    t.adsr1 = 0x80FF;
    t.adsr2 = adsr2;
    t.vag = vag;
    return t;
}

VabProgramDef Program(VabToneDef tone, uint8_t volume = 127) {
    VabProgramDef p;
    p.volume = volume;
    p.tones.push_back(tone);
    return p;
}

// Envelope ends: sustained tones hold until keyed off, then fade fast;
// one-shot samples carry their own decay.
constexpr uint16_t kHold = 0x5FCA;
constexpr uint16_t kOneShot = 0x5FC4;
// One priority for every tone, the music's and the effects'. A voice keeps
// the priority of the last tone it played, and the voice manager gives a
// voice to a tone only if that priority is not above the tone's; the game
// never keys off an effect that has played out, so its voice stays on at
// the effect's priority for good. Music below the effects would lose one
// voice to every effect until it had none left; at one priority every tone
// takes the oldest voice when none is free.
constexpr uint8_t kTonePriority = 10;
constexpr uint8_t kMusicPriority = kTonePriority;
constexpr uint8_t kEffectPriority = kTonePriority;

// A score from notes in absolute ticks, looping after `length` ticks.
struct Note {
    uint32_t start, length;
    uint8_t channel, key, velocity;
};

std::vector<uint8_t> BuildScore(std::vector<Note> notes, uint32_t length, uint32_t tempoUs) {
    struct Event {
        uint32_t tick;
        bool on;
        uint8_t channel, key, velocity;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, true, n.channel, n.key, n.velocity});
        events.push_back({n.start + n.length, false, n.channel, n.key, 0});
    }
    // Offs before ons at the same tick, so a repeated key restarts cleanly.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    SeqScore s;
    s.resolution = 480;
    s.tempoUs = tempoUs;
    uint32_t now = 0;
    for (const Event& e : events) {
        if (e.on)
            s.NoteOn(e.tick - now, e.channel, e.key, e.velocity);
        else
            s.NoteOff(e.tick - now, e.channel, e.key);
        now = e.tick;
    }
    s.End(length > now ? length - now : 0);
    return s.Build();
}

constexpr uint32_t Q = 480;  // a quarter note
constexpr uint32_t BAR = 4 * Q;

// Melody (channel 0) as (key, quarters) pairs, bass roots (channel 1) in
// half notes, and chords arpeggiated in eighths (channel 2), one per bar.
std::vector<uint8_t> Song(const std::vector<std::pair<uint8_t, uint32_t>>& melody, const std::vector<uint8_t>& roots,
                          const std::vector<std::vector<uint8_t>>& chords, uint32_t tempoUs) {
    std::vector<Note> notes;
    uint32_t t = 0;
    for (const auto& [key, quarters] : melody) {
        if (key != 0) notes.push_back({t, quarters * Q * 9 / 10, 0, key, 100});
        t += quarters * Q;
    }
    const uint32_t bars = uint32_t(roots.size());
    for (uint32_t b = 0; b < bars; ++b) {
        notes.push_back({b * BAR, 2 * Q - 40, 1, roots[b], 110});
        notes.push_back({b * BAR + 2 * Q, 2 * Q - 40, 1, roots[b], 100});
        const auto& chord = chords[b];
        for (uint32_t e = 0; e < 8; ++e)
            notes.push_back({b * BAR + e * Q / 2, Q / 2, 2, uint8_t(chord[e % chord.size()]), uint8_t(e % 2 ? 60 : 76)});
    }
    return BuildScore(notes, bars * BAR, tempoUs);
}

}  // namespace

VabBankDef DemoCommonBank() {
    VabBankDef bank;
    bank.version = 4;
    bank.id = 0;
    // VAG 1: a small bell; VAG 2: a click; VAG 3: a soft falling blip.
    bank.vags.push_back(Struck({{880, 1.0, 0.25}, {2429, 0.45, 0.12}, {4752, 0.2, 0.06}}, 0.6, 12000));
    bank.vags.push_back(Struck({{2000, 1.0, 0.012}, {3100, 0.5, 0.008}}, 0.05, 10000));
    bank.vags.push_back(Chirp(900, 500, 0.12, 9000));
    bank.programs.push_back(Program(Tone(60, 1, kEffectPriority, kOneShot)));
    bank.programs.push_back(Program(Tone(60, 2, kEffectPriority, kOneShot)));
    bank.programs.push_back(Program(Tone(60, 3, kEffectPriority, kOneShot)));
    return bank;
}

VabBankDef DemoEnemyBank() {
    VabBankDef bank;
    bank.version = 4;
    bank.id = 3;
    // A low growl, a swish, a yelp and a falling groan.
    bank.vags.push_back(Gust(0.5, 0.02, 0x6A6Au, 11000));
    bank.vags.push_back(Chirp(1800, 300, 0.15, 10000));
    bank.vags.push_back(Chirp(700, 1300, 0.2, 11000));
    bank.vags.push_back(Struck({{180, 1.0, 0.4}, {95, 0.8, 0.6}, {300, 0.3, 0.2}}, 0.9, 12000));
    for (int16_t v = 1; v <= 4; ++v) bank.programs.push_back(Program(Tone(60, v, kEffectPriority, kOneShot)));
    return bank;
}

VabBankDef DemoMapBank(int map) {
    if (map != 0 && map != 1) throw std::invalid_argument("the demo has maps 0 and 1");
    VabBankDef bank;
    bank.version = 4;
    bank.id = uint32_t(map) + 1;
    if (map == 0) {
        // A round organ lead, a warm bass, a plucked string, and water
        // dripping for the map's own effect.
        bank.vags.push_back(LoopedWave(kPeriodC5, {1.0, 0.5, 0.25, 0.12}, 11000));
        bank.vags.push_back(LoopedWave(kPeriodC3, {1.0, 0.6, 0.3, 0.15, 0.08}, 12000));
        bank.vags.push_back(Pluck(kPeriodC4, 1.5, 0.996, 0x1234u));
        bank.vags.push_back(Chirp(1400, 500, 0.25, 12000));
    } else {
        // A hollow square lead, a buzzing bass, a darker pluck, and a gust of
        // wind.
        bank.vags.push_back(LoopedWave(kPeriodC5, {1.0, 0.0, 1.0 / 3, 0.0, 1.0 / 5, 0.0, 1.0 / 7}, 10000));
        bank.vags.push_back(LoopedWave(kPeriodC3, {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6}, 11000));
        bank.vags.push_back(Pluck(kPeriodC4, 1.5, 0.990, 0xBEEFu));
        bank.vags.push_back(Gust(0.7, 0.05, 0x5151u, 12000));
    }
    bank.programs.push_back(Program(Tone(72, 1, kMusicPriority, kHold), 100));
    bank.programs.push_back(Program(Tone(48, 2, kMusicPriority, kHold), 120));
    bank.programs.push_back(Program(Tone(60, 3, kMusicPriority, kOneShot), 90));
    bank.programs.push_back(Program(Tone(60, 4, kEffectPriority, kOneShot)));
    return bank;
}

std::vector<uint8_t> DemoMusic(int map) {
    if (map == 0) {
        // C major at 120 beats a minute: C, Am, F, G twice.
        const std::vector<std::pair<uint8_t, uint32_t>> melody = {
            {76, 1}, {79, 1}, {76, 1}, {72, 1}, {69, 2}, {72, 1}, {76, 1}, {77, 1}, {76, 1}, {74, 1}, {72, 1},
            {74, 3}, {67, 1}, {76, 1}, {79, 1}, {84, 2}, {81, 1}, {79, 1}, {76, 2}, {77, 1}, {81, 1}, {79, 1},
            {77, 1}, {74, 2}, {71, 1}, {67, 1}};
        const std::vector<uint8_t> roots = {48, 45, 41, 43, 48, 45, 41, 43};
        const std::vector<std::vector<uint8_t>> chords = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65},
                                                          {55, 59, 62, 67}, {60, 64, 67, 72}, {57, 60, 64, 69},
                                                          {53, 57, 60, 65}, {55, 59, 62, 67}};
        return Song(melody, roots, chords, 500000);
    }
    if (map == 1) {
        // A minor at 100 beats a minute: Am, F, C, E twice.
        const std::vector<std::pair<uint8_t, uint32_t>> melody = {
            {69, 1}, {72, 1}, {76, 2}, {77, 1}, {76, 1}, {72, 2}, {67, 1}, {72, 1}, {76, 1}, {79, 1},
            {71, 2}, {68, 2}, {69, 1}, {76, 1}, {81, 2}, {81, 1}, {79, 1}, {77, 2}, {76, 1}, {79, 1},
            {72, 1}, {76, 1}, {71, 3}, {64, 1}};
        const std::vector<uint8_t> roots = {45, 41, 48, 40, 45, 41, 48, 40};
        const std::vector<std::vector<uint8_t>> chords = {{57, 60, 64, 69}, {53, 57, 60, 65}, {55, 60, 64, 67},
                                                          {56, 59, 64, 68}, {57, 60, 64, 69}, {53, 57, 60, 65},
                                                          {55, 60, 64, 67}, {56, 59, 64, 68}};
        return Song(melody, roots, chords, 600000);
    }
    throw std::invalid_argument("the demo has maps 0 and 1");
}

std::vector<uint8_t> DemoSoundEffectTable() {
    std::vector<uint8_t> t(256 * 10, 0);
    auto put16 = [&](size_t at, int v) {
        t[at] = uint8_t(v);
        t[at + 1] = uint8_t(uint32_t(v) >> 8);
    };
    for (size_t id = 0; id < 256; ++id) put16(id * 10, -1);
    // id, bank table index (0 the common bank, 1 the map's), program, note, priority.
    struct Effect {
        uint32_t id;
        int bank, program, note, priority;
    };
    const Effect effects[] = {
        {DEMO_EFFECT_CHIME, 0, 0, 60, 1},      {DEMO_EFFECT_MAP, 1, 3, 60, 5},
        {DEMO_EFFECT_MENU_BACK, 0, 2, 60, 20}, {DEMO_EFFECT_MENU_MOVE, 0, 1, 60, 20},
        {DEMO_EFFECT_MENU_CHOOSE, 0, 1, 67, 20}, {DEMO_EFFECT_MENU_OPEN, 0, 1, 72, 20},
        // The demo enemy's sounds, from enemy bank 0 (table entry 2).
        {DEMO_EFFECT_ENEMY_GROWL, 2, 0, 60, 8}, {DEMO_EFFECT_ENEMY_STRIKE, 2, 1, 60, 9},
        {DEMO_EFFECT_ENEMY_HURT, 2, 2, 60, 9},  {DEMO_EFFECT_ENEMY_DEATH, 2, 3, 60, 10},
    };
    for (const Effect& e : effects) {
        const size_t at = e.id * 10;
        put16(at + 0, e.bank);
        put16(at + 2, e.program);
        put16(at + 4, 0);
        put16(at + 6, e.note);
        put16(at + 8, e.priority);
    }
    return t;
}

std::vector<uint16_t> NotePitchTableEntries() {
    std::vector<uint16_t> t(192);
    for (int s = 0; s < 12; ++s)
        for (int f = 0; f < 16; ++f)
            t[size_t(s * 16 + f)] = uint16_t(std::lround(4096.0 * std::pow(2.0, double(s * 16 + f) / 192.0)));
    return t;
}

namespace {
constexpr uint32_t NOTE_PITCH_TABLE_ADDRESS = 0x80070048;
}

std::vector<SoundTableWord> SoundLibraryWords() {
    return {
        {0x8006F834, SOUND_REGISTER_BLOCK},  // the register block the library writes
        {0x8006F858, 3},                     // transfer unit 1 << 3 bytes
        {0x8006F860, 7},                     // its rounding mask
        {0x80070044, SOUND_REGISTER_BLOCK},  // the voice registers the voice manager reads back
    };
}

void PlaceSoundTables(PsxExe& exe) {
    for (const SoundTableWord& w : SoundLibraryWords()) exe.PlaceWord(w.address, w.value);
    const auto pitches = NotePitchTableEntries();
    exe.Place(NOTE_PITCH_TABLE_ADDRESS, pitches.data(), pitches.size() * 2);
}

void WriteSoundTables(uint8_t* ram) {
    auto put = [&](uint32_t address, const void* data, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) ram[(address + i) & 0x1FFFFF] = b[i];
    };
    for (const SoundTableWord& w : SoundLibraryWords()) {
        const uint8_t b[4] = {uint8_t(w.value), uint8_t(w.value >> 8), uint8_t(w.value >> 16), uint8_t(w.value >> 24)};
        put(w.address, b, 4);
    }
    const auto pitches = NotePitchTableEntries();
    for (size_t i = 0; i < pitches.size(); ++i) {
        const uint8_t b[2] = {uint8_t(pitches[i]), uint8_t(pitches[i] >> 8)};
        put(NOTE_PITCH_TABLE_ADDRESS + uint32_t(2 * i), b, 2);
    }
}

void DemoAddSound(DemoDisc& disc) {
    PlaceSoundTables(disc.exe);
    const VabBankDef common = DemoCommonBank();
    disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DEMO_COMMON_BANK, BuildVabHeader(common));
    disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DEMO_COMMON_BANK + 1, BuildVabBody(common));
    for (int map = 0; map < 2; ++map) {
        const VabBankDef bank = DemoMapBank(map);
        disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DemoMapBankNumber(map), BuildVabHeader(bank));
        disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DemoMapBankNumber(map) + 1, BuildVabBody(bank));
        disc.SetMember(DEMO_SOUND_ARCHIVE, DEMO_MUSIC_FILE_BASE + uint32_t(map), DemoMusic(map));
    }
}

}  // namespace tools
