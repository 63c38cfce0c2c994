#include "platform/geometry/projection_log.h"

#include <cstring>

#include "platform/geometry/gte.h"

bool ProjectionLogRecording = false;

namespace {

// Three frames: the one being recorded, the kept frame's, and the frame
// before it (the pictures between move models from that one's places).
ProjectionFrame g_frames[3];
int g_current = 0;
const uint8_t* g_cameraMatrix = nullptr;

// Screen word -> first record, open addressing over twice the records. A
// slot belongs to the frame whose generation it carries, so starting a
// frame is one increment, not a clear of the table.
constexpr uint32_t WORD_SLOTS = 2 * PROJECTION_LOG_RECORDS;
struct WordSlot {
    uint32_t generation;
    uint32_t sxy;
    uint32_t head;  // record index + 1
};
WordSlot g_words[WORD_SLOTS];

// The camera's transforms of positions noted this frame (their results, as
// the game then loads them into TR).
constexpr uint32_t TRANSFORM_SLOTS = 2 * PROJECTION_LOG_TRANSFORMS;
struct TransformSlot {
    uint32_t generation;
    int32_t v[3];
};
TransformSlot g_transforms[TRANSFORM_SLOTS];
uint32_t g_transformCount = 0;

uint32_t g_generation = 1;

// The model being drawn (index + 1 into the current frame's models), 0 none.
uint32_t g_openModel = 0;

// The last set-up's registers: a frame's vertices come in runs under one.
struct SetupKey {
    uint32_t words[12];  // RT (5), TR (3), H, OFX, OFY, hx
    uint8_t lm;
    bool valid;
};
SetupKey g_lastSetup{};
uint32_t g_lastSetupIndex = 0;

inline uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

void StartFrame(ProjectionFrame& f) {
    f.recordCount = 0;
    f.setupCount = 0;
    f.modelCount = 0;
    f.overflow = false;
    g_openModel = 0;
    g_transformCount = 0;
    g_lastSetup.valid = false;
    // A wrap of the generation would make old slots look current: clear them
    // then (once in four thousand million frames).
    if (++g_generation == 0) {
        std::memset(g_words, 0, sizeof(g_words));
        std::memset(g_transforms, 0, sizeof(g_transforms));
        g_generation = 1;
    }
}

bool IsCameraTransform(const int32_t v[3]) {
    for (uint32_t i = Mix(uint32_t(v[0]) * 3u + Mix(uint32_t(v[1]) + Mix(uint32_t(v[2])))) & (TRANSFORM_SLOTS - 1);;
         i = (i + 1) & (TRANSFORM_SLOTS - 1)) {
        const TransformSlot& s = g_transforms[i];
        if (s.generation != g_generation) return false;
        if (s.v[0] == v[0] && s.v[1] == v[1] && s.v[2] == v[2]) return true;
    }
}

void NoteTransform(const int32_t v[3]) {
    ProjectionFrame& f = g_frames[g_current];
    for (uint32_t i = Mix(uint32_t(v[0]) * 3u + Mix(uint32_t(v[1]) + Mix(uint32_t(v[2])))) & (TRANSFORM_SLOTS - 1);;
         i = (i + 1) & (TRANSFORM_SLOTS - 1)) {
        TransformSlot& s = g_transforms[i];
        if (s.generation == g_generation) {
            if (s.v[0] == v[0] && s.v[1] == v[1] && s.v[2] == v[2]) return;
            continue;
        }
        if (g_transformCount >= PROJECTION_LOG_TRANSFORMS) {
            f.overflow = true;
            return;
        }
        s.generation = g_generation;
        s.v[0] = v[0], s.v[1] = v[1], s.v[2] = v[2];
        ++g_transformCount;
        return;
    }
}

}  // namespace

void ProjectionLog_SetRecording(bool on, const uint8_t* cameraMatrix) {
    ProjectionLogRecording = on;
    g_cameraMatrix = cameraMatrix;
    StartFrame(g_frames[g_current]);
}

ProjectionFrame& ProjectionLog_Current() { return g_frames[g_current]; }
const ProjectionFrame& ProjectionLog_Closed() { return g_frames[(g_current + 2) % 3]; }
const ProjectionFrame& ProjectionLog_ClosedBefore() { return g_frames[(g_current + 1) % 3]; }

void ProjectionLog_NextFrame() {
    g_current = (g_current + 1) % 3;
    StartFrame(g_frames[g_current]);
}

void ProjectionLog_ClearCurrent() { StartFrame(g_frames[g_current]); }

void ProjectionLog_BeginModel(const ProjectionModelId& id, uint32_t renewal, uint32_t model, uint32_t frame) {
    if (!ProjectionLogRecording) return;
    ProjectionFrame& f = g_frames[g_current];
    // The model's vertices get a set-up of their own even when its
    // registers are the last one's.
    g_lastSetup.valid = false;
    g_openModel = 0;
    if (f.modelCount >= PROJECTION_LOG_MODELS) {
        f.overflow = true;
        return;
    }
    ProjectionModel& m = f.models[f.modelCount];
    m = ProjectionModel{};
    m.id = id;
    m.renewal = renewal;
    m.model = model;
    m.frame = frame;
    g_openModel = ++f.modelCount;
}

void ProjectionLog_EndModel() {
    if (!ProjectionLogRecording || g_openModel == 0) return;
    ProjectionFrame& f = g_frames[g_current];
    ProjectionModel& m = f.models[g_openModel - 1];
    if (m.placed) m.recordCount = f.recordCount - m.firstRecord;
    g_openModel = 0;
    g_lastSetup.valid = false;
}

uint32_t ProjectionLog_Find(uint32_t sxy) {
    for (uint32_t i = Mix(sxy) & (WORD_SLOTS - 1);; i = (i + 1) & (WORD_SLOTS - 1)) {
        const WordSlot& s = g_words[i];
        if (s.generation != g_generation) return 0;
        if (s.sxy == sxy) return s.head;
    }
}

uint32_t ProjectionLog_Setup(const uint32_t* r, uint32_t hx, uint8_t lm) {
    ProjectionFrame& f = g_frames[g_current];
    SetupKey key;
    std::memcpy(key.words, r + GTE_RT11RT12, 8 * sizeof(uint32_t));  // RT11RT12..TRZ
    key.words[8] = r[GTE_H] & 0xFFFF;
    key.words[9] = r[GTE_OFX];
    key.words[10] = r[GTE_OFY];
    key.words[11] = hx;
    key.lm = lm;
    key.valid = true;
    if (g_lastSetup.valid && g_lastSetup.lm == lm && std::memcmp(g_lastSetup.words, key.words, sizeof(key.words)) == 0)
        return g_lastSetupIndex;
    if (f.setupCount >= PROJECTION_LOG_SETUPS) {
        f.overflow = true;
        return UINT32_MAX;
    }
    ProjectionSetup& s = f.setups[f.setupCount];
    s.ofx = int32_t(r[GTE_OFX]);
    s.ofy = int32_t(r[GTE_OFY]);
    s.h = r[GTE_H] & 0xFFFF;
    s.hx = hx;
    s.lm = lm;
    const int32_t tr[3] = {int32_t(r[GTE_TRX]), int32_t(r[GTE_TRY]), int32_t(r[GTE_TRZ])};
    s.world = IsCameraTransform(tr) ? 1 : 0;
    s.model = 0;
    if (g_openModel != 0) {
        // The first set-up of the open model gives its transform; a later
        // one under other matrices (none of the game's drawers makes one)
        // is not the model's.
        ProjectionModel& m = f.models[g_openModel - 1];
        int32_t rt[9];
        for (int i = 0; i < 4; ++i) {
            rt[2 * i] = int16_t(r[GTE_RT11RT12 + i] & 0xFFFF);
            rt[2 * i + 1] = int16_t(r[GTE_RT11RT12 + i] >> 16);
        }
        rt[8] = int16_t(r[GTE_RT11RT12 + 4] & 0xFFFF);
        if (!m.placed) {
            m.placed = 1;
            std::memcpy(m.rt, rt, sizeof(rt));
            std::memcpy(m.tr, tr, sizeof(tr));
            m.world = s.world;
            m.firstRecord = f.recordCount;
            s.model = g_openModel;
        } else if (std::memcmp(m.rt, rt, sizeof(rt)) == 0 && std::memcmp(m.tr, tr, sizeof(tr)) == 0) {
            s.model = g_openModel;
        }
    }
    g_lastSetup = key;
    g_lastSetupIndex = f.setupCount;
    return f.setupCount++;
}

void ProjectionLog_Add(uint32_t setup, int64_t s1, int64_t s2, int64_t s3, uint32_t sxy) {
    ProjectionFrame& f = g_frames[g_current];
    if (setup == UINT32_MAX) return;
    if (f.recordCount >= PROJECTION_LOG_RECORDS) {
        f.overflow = true;
        return;
    }
    const uint32_t index = f.recordCount++;
    ProjectionRecord& rec = f.records[index];
    rec.sum[0] = s1, rec.sum[1] = s2, rec.sum[2] = s3;
    rec.sxy = sxy;
    rec.setup = setup;
    for (uint32_t i = Mix(sxy) & (WORD_SLOTS - 1);; i = (i + 1) & (WORD_SLOTS - 1)) {
        WordSlot& s = g_words[i];
        if (s.generation != g_generation) {
            s.generation = g_generation;
            s.sxy = sxy;
            rec.next = 0;
            s.head = index + 1;
            return;
        }
        if (s.sxy == sxy) {
            rec.next = s.head;
            s.head = index + 1;
            return;
        }
    }
}

void ProjectionLog_NoteMvmva(const uint32_t* r, uint32_t command) {
    // RotateTranslate: RT x V0 + TR, shifted (sf 1, mx 0, v 0, cv 0).
    if ((command & ((1u << 19) | (0xFu << 13) | (3u << 17))) != (1u << 19) || !g_cameraMatrix) return;
    const uint8_t* m = g_cameraMatrix;
    uint32_t words[8];
    for (int i = 0; i < 4; ++i) std::memcpy(&words[i], m + 4 * i, 4);
    int16_t m33;
    std::memcpy(&m33, m + 16, 2);
    words[4] = uint32_t(int32_t(m33));
    for (int i = 0; i < 3; ++i) std::memcpy(&words[5 + i], m + 20 + 4 * i, 4);
    if (std::memcmp(words, r + GTE_RT11RT12, 5 * sizeof(uint32_t)) != 0) return;
    if (std::memcmp(words + 5, r + GTE_TRX, 3 * sizeof(uint32_t)) != 0) return;
    const int32_t v[3] = {int32_t(r[GTE_MAC1]), int32_t(r[GTE_MAC2]), int32_t(r[GTE_MAC3])};
    NoteTransform(v);
}

ProjectionLogStats ProjectionLog_CurrentStats() {
    const ProjectionFrame& f = g_frames[g_current];
    ProjectionLogStats st{f.recordCount, 0, 0, g_transformCount};
    for (uint32_t i = 0; i < WORD_SLOTS; ++i) {
        const WordSlot& s = g_words[i];
        if (s.generation != g_generation) continue;
        ++st.words;
        const ProjectionRecord& first = f.records[s.head - 1];
        for (uint32_t k = first.next; k != 0; k = f.records[k - 1].next) {
            const ProjectionRecord& o = f.records[k - 1];
            // Neighbouring models give their shared corners through
            // translations rounded apart: a unit or two is one point.
            constexpr int64_t SAME = 2 * 4096;
            auto far = [](int64_t a, int64_t b) { return a - b > SAME || b - a > SAME; };
            if (far(o.sum[0], first.sum[0]) || far(o.sum[1], first.sum[1]) || far(o.sum[2], first.sum[2])) {
                ++st.sharedWords;
                break;
            }
        }
    }
    return st;
}
