/*
 * Assembles the game database by listing its sections in file order and chaining them, and packs
 * model records into the files that two of those sections hold.
 */
#include "tools/lib/database_writer.h"

#include "tools/lib/section_chain.h"

namespace tools {

std::vector<std::vector<uint8_t>> GameDatabaseSectionList(const GameDatabaseSections& db) {
    return {db.objectTypes, db.weapons,      db.items,      db.levels,    db.spells,
            db.lightDefaults, db.soundEffects, db.modelFile1, db.modelFile2};
}

std::vector<uint8_t> BuildGameDatabase(const GameDatabaseSections& db) {
    return BuildSectionChain(GameDatabaseSectionList(db));
}

std::vector<uint8_t> BuildModelFile(const std::vector<std::vector<uint8_t>>& packs) {
    // Bytes 2 and 3 stay zero. The packs follow unpadded, each bringing its own length word.
    std::vector<uint8_t> f(4, 0);
    f[0] = uint8_t(packs.size());
    f[1] = uint8_t(packs.size() >> 8);
    for (const auto& p : packs) {
        f.insert(f.end(), p.begin(), p.end());
    }
    return f;
}

}  // namespace tools
