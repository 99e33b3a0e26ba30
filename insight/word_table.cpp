/*
 * Builds, queries and stores a linear-probing hash table of word keys and their prefixes. build
 * gathers flags and log probabilities per distinct key, sizes the slot array to a power of two at
 * most half full, and packs every key's bytes into one string. find probes from the hashed slot
 * until it meets the key or an empty slot. serialize writes a header, the raw slots and the bytes,
 * and read checks all of that before replacing the table's state.
 */
#include "insight/word_table.h"

#include <cstring>
#include <unordered_map>

#include "insight/keyword_units.h"

namespace korvalo::insight {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'W', 'O', 'R', 'D', 'S', '1'};

// Written and read as raw bytes, so its layout is part of the file format; slotSize rejects a file
// whose Slot has another size.
struct Header {
    char magic[8];
    std::uint32_t slotSize;
    std::uint32_t slotCount;
    std::uint64_t byteCount;
    std::uint64_t wordCount;
    std::int64_t stampA;
    std::int64_t stampB;
    float unknownLogProb;
    std::uint32_t unused;
};

}  // namespace

std::uint64_t WordTable::hash(std::string_view key) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // The final shift folds high bits into the low bits that the power-of-two mask keeps.
    return h ^ (h >> 29);
}

WordTable WordTable::build(const std::vector<std::pair<Text, float>>& words, float unknownLogProb) {
    struct Entry {
        std::uint32_t flags = 0;
        float logProb = 0;
    };
    std::unordered_map<Text, Entry> entries;
    entries.reserve(words.size() * 2);
    std::vector<Unit> units;
    std::size_t wordCount = 0;
    for (const auto& [word, logProb] : words) {
        cutUnits(word, units);
        if (units.empty()) continue;
        bool usable = true;
        for (const Unit& u : units) usable = usable && !u.separator;
        if (!usable) continue;
        Entry& e = entries[word];
        // Bit 1 marks a word. The first sighting sets its probability and counts it, and a later
        // one only raises it.
        if (!(e.flags & 1)) {
            ++wordCount;
            e.logProb = logProb;
        } else if (logProb > e.logProb) {
            e.logProb = logProb;
        }
        e.flags |= 1;
        // Every shorter beginning that ends on a unit boundary is flagged as a prefix (bit 2).
        // Such an entry may be a word as well, and a prefix-only entry keeps logProb 0.
        for (std::size_t k = 0; k + 1 < units.size(); ++k)
            entries[word.substr(0, units[k].end)].flags |= 2;
    }

    WordTable table;
    table.wordCount_ = wordCount;
    table.unknownLogProb_ = unknownLogProb;
    std::size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    table.slots_.assign(size, Slot{});
    std::size_t bytes = 0;
    for (const auto& [key, e] : entries) bytes += key.size();
    table.bytes_.reserve(bytes);
    for (const auto& [key, e] : entries) {
        std::size_t at = hash(key) & (size - 1);
        while (table.slots_[at].length != 0) at = (at + 1) & (size - 1);
        table.slots_[at] = {static_cast<std::uint32_t>(table.bytes_.size()),
                            static_cast<std::uint32_t>(key.size()), e.flags, e.logProb};
        // Offsets are positions in bytes_ in the order keys are placed; a slot holds only an
        // offset and a length into that string.
        table.bytes_ += key;
    }
    return table;
}

WordTable::Found WordTable::find(std::string_view key) const {
    if (slots_.empty() || key.empty()) return {};
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        // An empty slot ends the probe because the key was never placed.
        if (s.length == 0) return {};
        if (s.length == key.size() &&
            std::memcmp(bytes_.data() + s.offset, key.data(), key.size()) == 0)
            return {(s.flags & 1) != 0, (s.flags & 2) != 0, s.logProb};
    }
}

Bytes WordTable::serialize(std::int64_t stampA, std::int64_t stampB) const {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.slotSize = sizeof(Slot);
    h.slotCount = static_cast<std::uint32_t>(slots_.size());
    h.byteCount = bytes_.size();
    h.wordCount = wordCount_;
    h.stampA = stampA;
    h.stampB = stampB;
    h.unknownLogProb = unknownLogProb_;
    Bytes out;
    out.reserve(sizeof h + slots_.size() * sizeof(Slot) + bytes_.size());
    out.append(reinterpret_cast<const char*>(&h), sizeof h);
    out.append(reinterpret_cast<const char*>(slots_.data()), slots_.size() * sizeof(Slot));
    out += bytes_;
    return out;
}

bool WordTable::read(std::string_view bytes, std::int64_t stampA, std::int64_t stampB) {
    Header h;
    if (bytes.size() < sizeof h) return false;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.slotSize != sizeof(Slot) ||
        h.stampA != stampA || h.stampB != stampB)
        return false;
    // The file must be exactly header, slots and bytes, with a nonzero power-of-two slot count so
    // the mask arithmetic in find holds.
    const std::size_t slotBytes = std::size_t(h.slotCount) * sizeof(Slot);
    if (h.slotCount == 0 || (h.slotCount & (h.slotCount - 1)) != 0 ||
        bytes.size() != sizeof h + slotBytes + h.byteCount)
        return false;
    std::vector<Slot> slots(h.slotCount);
    std::memcpy(slots.data(), bytes.data() + sizeof h, slotBytes);
    // A damaged file must not send a lookup outside the bytes or into an endless probe.
    std::size_t empty = 0;
    for (const Slot& s : slots) {
        if (s.length == 0)
            ++empty;
        else if (std::uint64_t(s.offset) + s.length > h.byteCount)
            return false;
    }
    // Members change only after every check has passed, so a false return leaves the table as it
    // was.
    if (empty == 0) return false;
    slots_ = std::move(slots);
    bytes_.assign(bytes.data() + sizeof h + slotBytes, h.byteCount);
    wordCount_ = h.wordCount;
    unknownLogProb_ = h.unknownLogProb;
    return true;
}

}  // namespace korvalo::insight
