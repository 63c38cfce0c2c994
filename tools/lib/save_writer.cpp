/*
 * Builds whole memory-card save files in memory, and the altered ones that tests load.
 * BuildSaveData lays the fields of a SaveStateDef at fixed offsets in a zeroed image, after
 * BuildMapStateHeap has encoded the map records and packed them into a small heap. BuildSaveFile
 * puts the card header, title, palette and icons in front of that image and takes the checksum
 * last, so a later change to the image needs FixSaveChecksum again. Numbers are stored low byte
 * first, except the title's Shift-JIS characters, which go high byte first.
 */
#include "tools/lib/save_writer.h"

#include <cstring>

namespace tools {

namespace {

// Put16 and Put32 overwrite bytes that must already exist, so the caller sizes the buffer first;
// Append16 grows its buffer instead.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Shift-JIS full-width characters.
constexpr uint16_t FW_BLANK = 0x8140;
// Digits and capitals each lie in one unbroken run of codes, so an offset is enough: 'D' gives
// 0x8260 + 3 = 0x8263. Any other character, lower case included, turns into a blank.
uint16_t FullWidth(char c) {
    if (c >= '0' && c <= '9') return uint16_t(0x824F + (c - '0'));
    if (c >= 'A' && c <= 'Z') return uint16_t(0x8260 + (c - 'A'));
    return FW_BLANK;
}

// 31 characters: the name of the game, the slot, EXP and level.
constexpr const char* TITLE_TEXT = "DUSKMOOR FILE   EXP       LV   ";
// The literal is repeated because sizeof(TITLE_TEXT) would give the size of a pointer. Both copies
// must change together; 32 is the 31 characters and the closing zero.
static_assert(sizeof("DUSKMOOR FILE   EXP       LV   ") == 32);

// k counts characters, not bytes: character 15 lies at bytes 30 and 31.
void PutTitleChar(std::vector<uint8_t>& title, size_t k, uint16_t sjis) {
    title[2 * k] = uint8_t(sjis >> 8);
    title[2 * k + 1] = uint8_t(sjis);
}

// The SaveData layout.
constexpr size_t D_IDS = 0, D_FLAGS = 5, D_HEAP = 261, D_OFFSETS = 14598, D_INVENTORY = 14618, D_LEARNED = 14738,
                 D_POSITION = 14804, D_SAVED_WORD = 14816, D_ANGLES = 14820, D_EXP = 14828, D_EXP_NEXT = 14832,
                 D_GOLD = 14836, D_LAYER = 14840, D_HP_MP = 14842, D_BASE_STR = 14850, D_BASE_MAG = 14852,
                 D_STR_USES = 14854, D_MAG_USES = 14856, D_TIMERS = 14858, D_LEVEL = 14894, D_SAVED_BYTE = 14895,
                 D_EQUIPMENT = 14896, D_SELECTIONS = 14903, D_WEAPON = 14906, D_OPTIONS = 14907, D_LANGUAGE = 14914;

}  // namespace

std::vector<uint8_t> SaveTitleTemplate() {
    std::vector<uint8_t> title(64, 0);
    // The 31 characters fill 62 bytes; the last two stay 0 and end the text.
    for (size_t k = 0; k < 31; ++k) PutTitleChar(title, k, FullWidth(TITLE_TEXT[k]));
    return title;
}

std::array<uint16_t, 16> SaveIconPalette(int slot) {
    std::array<uint16_t, 16> p{};
    // Colour 0 is transparent; the others run from dark to light in a hue
    // of the slot's own.
    for (int i = 1; i < 16; ++i) {
        // The masks keep each channel in its 5 bits, so a sum past 31 wraps round. Slot 1, colour
        // 1 gives r = 5, g = 2, b = 29, which packs to 0x7445.
        int r = (i * 2 + slot * 3) & 31, g = (i * 2) & 31, b = (31 - i - slot) & 31;
        p[size_t(i)] = uint16_t(r | g << 5 | b << 10);
    }
    return p;
}

std::vector<uint8_t> SaveTitle(int slot, int32_t exp, uint8_t level) {
    std::vector<uint8_t> title = SaveTitleTemplate();
    PutTitleChar(title, 15, uint16_t(0x824F + slot));
    int32_t v = exp;
    size_t k = 25;
    // Digits go in from the right, starting at character 25, and the rest of the field keeps the
    // template's blanks. 1234 fills characters 25 down to 22, and 0 still writes one digit. The
    // loop stops after character 20, so of a number longer than six digits only the last six
    // appear.
    do {
        PutTitleChar(title, k, uint16_t(0x824F + v % 10));
        v /= 10;
    } while (v != 0 && k-- > 20);
    PutTitleChar(title, 30, uint16_t(0x824F + level % 10));
    // A level below 10 leaves the tens place blank. The second % 10 drops the hundreds, so 123
    // shows as 23.
    if (level >= 10) PutTitleChar(title, 29, uint16_t(0x824F + (level / 10) % 10));
    return title;
}

// The slot becomes a single character, so it has to be 0 to 9 to come out as a digit.
std::string SaveFileName(int slot) { return std::string(SAVE_GAME_CODE_TEXT) + char('0' + slot); }

void MapRecordDef::Empty() { objects.push_back(255); }
void MapRecordDef::Nothing() { objects.push_back(254); }
void MapRecordDef::Param0(uint8_t p0) { objects.insert(objects.end(), {253, p0}); }
void MapRecordDef::Params01(uint8_t p0, uint8_t p1) { objects.insert(objects.end(), {244, p0, p1}); }
void MapRecordDef::Linked(uint8_t type, uint8_t p0) { objects.insert(objects.end(), {243, type, p0}); }
// x and z are stored in quarters to fit 16 bits, which loses their low two bits, while y is stored
// whole; note the order x, z, y. The heading keeps one byte of sixteenths. For x = 40960, z = 8192
// and heading 1024 the stored values are 10240, 2048 and 64.
void MapRecordDef::Item96(uint8_t type, int32_t x, int32_t y, int32_t z, int16_t heading) {
    objects.insert(objects.end(), {240, type});
    Append16(objects, uint16_t(x >> 2));
    Append16(objects, uint16_t(z >> 2));
    Append16(objects, uint16_t(y));
    objects.push_back(uint8_t(heading >> 4));
}
void MapRecordDef::Item97(uint8_t type, int32_t x, int32_t y, int32_t z) {
    objects.insert(objects.end(), {241, type});
    Append16(objects, uint16_t(x >> 2));
    Append16(objects, uint16_t(z >> 2));
    Append16(objects, uint16_t(y));
}
void MapRecordDef::Item98(uint8_t type, int32_t x, int32_t y, int32_t z, uint16_t word) {
    objects.insert(objects.end(), {242, type});
    Append16(objects, uint16_t(x >> 2));
    Append16(objects, uint16_t(z >> 2));
    Append16(objects, uint16_t(y));
    // Only bits 2 to 9 of the word survive: 40 is stored as 10.
    objects.push_back(uint8_t(word >> 2));
}

// The enemy and talk lists have no count and end at a 255, so no entry in them may begin with 255.
// The objects get no end byte, since 255 is itself the code for an empty object; their number has
// to be known from elsewhere.
std::vector<uint8_t> EncodeMapRecord(const MapRecordDef& record) {
    std::vector<uint8_t> out;
    for (const auto& e : record.enemies) out.insert(out.end(), e.begin(), e.end());
    out.push_back(255);
    for (const auto& t : record.talk) out.insert(out.end(), t.begin(), t.end());
    out.push_back(255);
    out.insert(out.end(), record.objects.begin(), record.objects.end());
    return out;
}

// With the sample state, the records of maps 0 and 3 take 418 and 417 bytes, both rounded up to
// 420. Their headers lie at 0 and 432, their offsets are 12 and 444, and the free block starts at
// 864 with a size of 13456.
void BuildMapStateHeap(const SaveStateDef& state, std::vector<uint8_t>& heap, std::array<uint16_t, 10>& offsets) {
    constexpr size_t HEADER = 12, END = MAP_STATE_HEAP_BYTES - 4;
    heap.assign(MAP_STATE_HEAP_BYTES, 0);
    offsets.fill(0xFFFF);
    size_t at = 0;
    for (size_t m = 0; m < 10; ++m) {
        // A map without a record takes no room in the heap and keeps the offset 0xFFFF.
        if (!state.records[m]) continue;
        std::vector<uint8_t> bytes = EncodeMapRecord(*state.records[m]);
        size_t size = (bytes.size() + 3) & ~size_t(3);
        // A record that does not fit is not stored, as in the game.
        if (at + HEADER > END || size > END - at - HEADER) continue;
        // The test above has shown that the header fits before END, so this unsigned subtraction
        // cannot wrap.
        size_t freeSize = END - at - HEADER;
        // The heap hands out a whole free block when the rest would be
        // smaller than 2060 bytes.
        if (freeSize - size < HEADER + 2060) size = freeSize;
        heap[at] = 2;
        Put32(heap, at + 4, uint32_t(size));
        Put32(heap, at + 8, uint32_t(m * 4));
        std::memcpy(heap.data() + at + HEADER, bytes.data(), bytes.size());
        // The offset points at the record's data, not at the block's header 12 bytes earlier.
        offsets[m] = uint16_t(at + HEADER);
        at += HEADER + size;
    }
    // A block either takes all the room up to END or leaves at least 2072 bytes, so a free block
    // here has space for its own header and its size cannot wrap. When the room is used up, the
    // end header follows the last block directly.
    if (at < END) {
        heap[at] = 0;
        Put32(heap, at + 4, uint32_t(END - at - HEADER));
    }
    heap[END] = 255;
}

std::vector<uint8_t> BuildSaveData(const SaveStateDef& s) {
    std::vector<uint8_t> d(SAVE_DATA_BYTES, 0);
    std::memcpy(&d[D_IDS], s.mapIds.data(), 5);
    std::memcpy(&d[D_FLAGS], s.eventFlags.data(), 256);
    std::vector<uint8_t> heap;
    std::array<uint16_t, 10> offsets;
    BuildMapStateHeap(s, heap, offsets);
    // The heap begins at the odd offset 261 of the image, so its words are not aligned there and
    // have to be accessed bytewise.
    std::memcpy(&d[D_HEAP], heap.data(), heap.size());
    for (size_t m = 0; m < 10; ++m) Put16(d, D_OFFSETS + 2 * m, offsets[m]);
    std::memcpy(&d[D_INVENTORY], s.inventory.data(), 120);
    std::memcpy(&d[D_LEARNED], s.learned.data(), 64);
    for (size_t i = 0; i < 3; ++i) Put32(d, D_POSITION + 4 * i, uint32_t(s.position[i]));
    Put32(d, D_SAVED_WORD, uint32_t(s.savedWord));
    for (size_t i = 0; i < 4; ++i) Put16(d, D_ANGLES + 2 * i, uint16_t(s.viewAngles[i]));
    Put32(d, D_EXP, uint32_t(s.exp));
    Put32(d, D_EXP_NEXT, uint32_t(s.expNext));
    Put32(d, D_GOLD, uint32_t(s.gold));
    Put16(d, D_LAYER, s.layerOffset);
    for (size_t i = 0; i < 4; ++i) Put16(d, D_HP_MP + 2 * i, s.hpMp[i]);
    Put16(d, D_BASE_STR, s.baseStr);
    Put16(d, D_BASE_MAG, s.baseMag);
    Put16(d, D_STR_USES, s.strUses);
    Put16(d, D_MAG_USES, s.magUses);
    for (size_t i = 0; i < 14; ++i) Put16(d, D_TIMERS + 2 * i, s.timers[i]);
    d[D_LEVEL] = s.level;
    d[D_SAVED_BYTE] = s.savedByte;
    std::memcpy(&d[D_EQUIPMENT], s.equipment.data(), 7);
    std::memcpy(&d[D_SELECTIONS], s.selections.data(), 3);
    d[D_WEAPON] = s.weapon;
    std::memcpy(&d[D_OPTIONS], s.options.data(), 6);
    Put16(d, D_LANGUAGE, s.language);
    return d;
}

uint32_t SaveFileChecksum(const std::vector<uint8_t>& file) {
    uint32_t sum = 0;
    // The sum starts behind the checksum word, so storing the checksum does not change it. Title,
    // palette and icons are not covered either, but the zero bytes after the image are. A shorter
    // file is summed up to its end.
    for (size_t i = SAVE_DATA_AT; i < SAVE_FILE_BYTES && i < file.size(); ++i) sum += file[i];
    return sum;
}

// Writes four bytes in place, so the file must have at least 516.
void FixSaveChecksum(std::vector<uint8_t>& file) { Put32(file, SAVE_CHECKSUM_AT, SaveFileChecksum(file)); }

std::vector<uint8_t> BuildSaveFile(const SaveStateDef& state, int slot, const std::vector<uint8_t>& icons) {
    std::vector<uint8_t> f(SAVE_FILE_BYTES, 0);
    f[0] = 'S';
    f[1] = 'C';
    f[2] = 0x12;
    f[3] = 2;
    std::vector<uint8_t> title = SaveTitle(slot, state.exp, state.level);
    std::memcpy(&f[4], title.data(), title.size());
    std::array<uint16_t, 16> palette = SaveIconPalette(slot);
    for (size_t i = 0; i < 16; ++i) Put16(f, 96 + 2 * i, palette[i]);
    // Three full frames end at byte 512, just where the checksum begins. Surplus icon bytes are
    // ignored.
    for (size_t i = 0; i < SAVE_ICON_BYTES && i < icons.size(); ++i) f[128 + i] = icons[i];
    std::vector<uint8_t> data = BuildSaveData(state);
    std::memcpy(&f[SAVE_DATA_AT], data.data(), data.size());
    // Has to come after the image is copied in, since the sum is read from the file itself.
    FixSaveChecksum(f);
    return f;
}

SaveStateDef SampleSaveState() {
    SaveStateDef s;
    s.mapIds = {3, 3, 3, 3, 3};
    for (size_t i = 0; i < 256; ++i) s.eventFlags[i] = uint8_t(i * 7 + 1);
    // Must follow the loop, which would leave 1 here.
    s.eventFlags[0] = 4;
    for (size_t i = 0; i < 120; ++i) s.inventory[i] = uint8_t(i % 5);
    for (size_t i = 0; i < 64; ++i) s.learned[i] = uint8_t(i % 3 == 0);
    s.position = {71680, -12800, 98304};
    s.savedWord = 0x01020304;
    s.viewAngles = {-120, 2500, 7, 0x55AA};
    s.exp = 1234;
    s.expNext = 2000;
    s.gold = 98765;
    s.layerOffset = 5;
    s.hpMp = {250, 199, 120, 77};
    s.baseStr = 41;
    s.baseMag = 38;
    s.strUses = 12;
    s.magUses = 99;
    for (size_t i = 0; i < 14; ++i) s.timers[i] = uint16_t(i * 100 + 3);
    s.level = 25;
    s.savedByte = 0x5A;
    s.equipment = {21, 34, 255, 40, 255, 77, 78};
    s.selections = {5, 255, 13};
    s.weapon = 2;
    s.options = {1, 0, 1, 1, 0, 1};
    s.language = 2;

    MapRecordDef map0;
    map0.enemies = {{0, 3}, {17, 0}, {199, 3}};
    map0.talk = {{2, 5, 1}};
    // One call for each of the 396 objects, in slot order. The encoded stream carries no slot
    // numbers, so a skipped call would move every later object down by one slot.
    for (int o = 0; o < 396; ++o) {
        if (o == 4) map0.Param0(2);
        else if (o == 5) map0.Params01(7, 9);
        else if (o == 6) map0.Item96(64, 40960, -2560, 8192, 1024);
        else if (o < 350) map0.Nothing();
        else map0.Empty();
    }
    s.records[0] = map0;

    MapRecordDef map3;
    map3.enemies = {{5, 3}};
    for (int o = 0; o < 396; ++o) {
        if (o == 10) map3.Item97(65, 2048, 0, 4096);
        else if (o == 11) map3.Item98(66, 6144, -100, 6144, 40);
        else if (o == 12) map3.Linked(70, 3);
        else map3.Empty();
    }
    s.records[3] = map3;
    return s;
}

std::vector<uint8_t> BuildSaveFixture(SaveFixture fixture) {
    SaveStateDef s = SampleSaveState();
    switch (fixture) {
        case SaveFixture::Good:
            return BuildSaveFile(s, 1);
        case SaveFixture::ChangedByte: {
            std::vector<uint8_t> f = BuildSaveFile(s, 1);
            // Turns the low byte of 1234 from 0xD2 into 0xC2. The byte sum falls by 16 while the
            // stored checksum stays, so the two no longer agree.
            f[SAVE_DATA_AT + D_EXP] ^= 0x10;
            return f;
        }
        case SaveFixture::AllZero:
            return std::vector<uint8_t>(SAVE_FILE_BYTES, 0);
        case SaveFixture::BrokenHeapChain: {
            std::vector<uint8_t> f = BuildSaveFile(s, 1);
            // The first block claims 16 bytes more than it has: the next
            // header falls inside the second block's data and the chain
            // never meets the end header where it stands.
            uint8_t* size = &f[SAVE_DATA_AT + D_HEAP + 4];
            // The size field is read and written byte by byte because it sits at an odd place in
            // the file. In the sample it goes from 420 to 436.
            uint32_t v = uint32_t(size[0] | size[1] << 8 | size[2] << 16 | uint32_t(size[3]) << 24) + 16;
            for (int i = 0; i < 4; ++i) size[i] = uint8_t(v >> (8 * i));
            // Sums the file again, so the heap chain is the only thing wrong with it.
            FixSaveChecksum(f);
            return f;
        }
        case SaveFixture::MapId200:
            // Changed before the file is built, so the checksum already includes the new ids.
            s.mapIds = {200, 200, 200, 200, 200};
            return BuildSaveFile(s, 1);
        case SaveFixture::Language7:
            s.language = 7;
            return BuildSaveFile(s, 1);
    }
    // Reached only with a value outside the enum; the result is then an empty file.
    return {};
}

}  // namespace tools
