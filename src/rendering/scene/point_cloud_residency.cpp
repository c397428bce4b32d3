/*
 * Decides on each update which point-cloud chunks hold buffer memory and how detailed their
 * uploaded part is. Level 0 is the finest, and each level is a prefix of the chunk's packed
 * points, so refining means appending bytes. An update brings the cached entries in line with the
 * loaded clouds, collects the chunks in view, frees the slots of the others and then uploads in
 * priority order within a byte budget. Slots come from pools of equally sized pieces. The steps
 * communicate through the cache's records, so their order matters.
 */
#include "rendering/scene/point_cloud_residency.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <variant>
#include <utility>

namespace vantric::rendering::scene {

namespace {

// One pending upload, addressed by cloud id and chunk index. A higher level number is coarser.
// slot_level is the level the slot has room for, target_level the one whose prefix is resident
// after the upload, and resident_bytes the part that is already there.
struct Candidate {
    std::uint64_t cloud = 0;
    std::uint64_t chunk = 0;
    std::uint64_t target_level = 0;
    std::uint64_t slot_level = 0;
    std::uint64_t resident_bytes = 0;
    std::uint64_t upload_bytes = 0;
    std::uint64_t current_level = 0;
    float distance_sq = 0.0f;
    bool missing = false;
};

using Plane = std::array<float, 4>;

// Left, right, bottom, top, far (depth ≥ 0) and near planes of a column-major view-projection.
std::array<Plane, 6> planes_of(const std::array<float, 16>& m) {
    auto row = [&](int r) { return Plane{m[0 * 4 + r], m[1 * 4 + r], m[2 * 4 + r], m[3 * 4 + r]}; };
    const Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](const Plane& a, const Plane& b, float s) {
        return Plane{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2], a[3] + s * b[3]};
    };
    return {add(r3, r0, 1), add(r3, r0, -1), add(r3, r1, 1), add(r3, r1, -1), r2, add(r3, r2, -1)};
}

// Tests for each plane only the corner farthest along its normal: when that one lies behind the
// plane, the whole box does. For the plane (1, 0, 0, -5) and x from 0 to 4, the corner at 4 gives
// -1. A box near a corner of the view may be kept although it is not visible.
bool box_outside(const std::array<Plane, 6>& planes, const Float3& lo, const Float3& hi) {
    for (const auto& p : planes) {
        const float x = p[0] >= 0 ? hi[0] : lo[0];
        const float y = p[1] >= 0 ? hi[1] : lo[1];
        const float z = p[2] >= 0 ? hi[2] : lo[2];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return true;
    }
    return false;
}

// Zero for a point inside the box, otherwise the squared gap to the nearest point of it: x = 0
// against 3 to 5 adds 9.
float distance_sq_to_box(const Float3& c, const Float3& lo, const Float3& hi) {
    float sum = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = std::clamp(c[a], lo[a], hi[a]) - c[a];
        sum += d * d;
    }
    return sum;
}

void drop_cloud(PointCloudResidency& cache, CachedPointCloud& cloud) {
    for (auto& record : cloud.chunks)
        if (record.slot) release_point_slot(cache.arena, *std::exchange(record.slot, std::nullopt));
}

std::uint64_t round_up_16(std::uint64_t v) { return (v + 15) / 16 * 16; }

}  // namespace

ModelPointChunkSource::ModelPointChunkSource(std::shared_ptr<const model::point_cloud::PointCloudChunks> chunks)
    : data_(std::move(chunks)) {
    chunks_.reserve(data_->chunks.size());
    for (const auto& c : data_->chunks) {
        ResidencyChunk r;
        r.min = c.min;
        r.max = c.max;
        r.spacing = c.spacing;
        r.stride = std::holds_alternative<std::vector<model::point_cloud::ColoredChunkPoint>>(c.points) ? 16 : 12;
        // The table as stored, with entry 0 held to the points actually there so that no prefix reaches past them.
        const std::uint64_t n = c.size();
        for (std::size_t l = 0; l < kLodLevels; ++l)
            r.lod_prefix_counts[l] = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.level_counts[l], n));
        r.lod_prefix_counts[0] = static_cast<std::uint32_t>(n);
        chunks_.push_back(r);
    }
}

// A view into the chunk's own storage, not a copy, so it holds only while the point data stays
// alive.
std::span<const std::byte> ModelPointChunkSource::packed(std::size_t index) const {
    return std::visit([](const auto& points) { return std::as_bytes(std::span(points)); }, data_->chunks[index].points);
}

void ModelPointChunkSource::read(std::size_t index, std::uint64_t offset, std::span<std::byte> out) const {
    std::visit(
        [&](const auto& points) {
            const auto bytes = std::as_bytes(std::span(points));
            // Clamping the offset first keeps the subtraction below from wrapping when the offset
            // is past the end; such a read yields only zeros.
            const std::uint64_t from = std::min<std::uint64_t>(offset, bytes.size());
            const std::uint64_t n = std::min<std::uint64_t>(out.size(), bytes.size() - from);
            std::memcpy(out.data(), bytes.data() + from, n);
            if (n < out.size()) std::memset(out.data() + n, 0, out.size() - n);
        },
        data_->chunks[index].points);
}

std::span<const model::point_cloud::ChunkBlock> ModelPointChunkSource::blocks(std::size_t index) const {
    return data_->chunks[index].blocks;
}

std::uint64_t PointBufferArena::allocated_bytes() const {
    std::uint64_t total = 0;
    for (const auto& [size, pool] : pools) total += size * pool.slots_per_block * pool.blocks.size();
    return total;
}

// Gives at least one slot, so a size above kSlotBlockBytes gets a block to itself. The inner max
// keeps a zero size from dividing by zero.
std::uint32_t slots_per_block(std::uint64_t slot_size) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kMaxSlotsPerBlock, std::max<std::uint64_t>(1, kSlotBlockBytes / std::max<std::uint64_t>(slot_size, 1))));
}

// Pools are keyed by the exact slot size, so a freed slot serves only requests of that size. With
// no free slot a new block is created, its slot 0 is handed out and the others are listed as free.
// Slot 3 of 48-byte slots starts at byte 144. The free list names blocks by position, so a single
// block must not be erased from a pool.
PointSlot allocate_point_slot(PointBufferArena& arena, SlotStorage& storage, std::uint64_t size) {
    auto [it, created] = arena.pools.try_emplace(size);
    SlotPool& pool = it->second;
    if (created) pool.slots_per_block = slots_per_block(size);
    std::uint32_t block = 0, slot = 0;
    if (!pool.free_slots.empty()) {
        std::tie(block, slot) = pool.free_slots.back();
        pool.free_slots.pop_back();
    } else {
        pool.blocks.push_back(storage.create_block(size * pool.slots_per_block));
        block = static_cast<std::uint32_t>(pool.blocks.size() - 1);
        for (std::uint32_t s = 1; s < pool.slots_per_block; ++s) pool.free_slots.emplace_back(block, s);
        slot = 0;
    }
    return PointSlot{pool.blocks[block], std::uint64_t(slot) * size, size, block, slot};
}

// The block stays in its pool for reuse and only this handle to it is dropped. When no pool of
// that size exists, there is no list to return the slot to.
void release_point_slot(PointBufferArena& arena, PointSlot slot) {
    if (const auto it = arena.pools.find(slot.size); it != arena.pools.end())
        it->second.free_slots.emplace_back(slot.block_index, slot.slot_index);
    slot.block.reset();
}

// Zero for an empty chunk, which also avoids a division by zero. With a stride of 12 and 100
// points at the level the result is 1200; a level past the coarsest is read as the coarsest.
std::uint64_t prefix_bytes(const ResidencyChunk& chunk, std::uint64_t level) {
    const std::uint64_t count0 = chunk.lod_prefix_counts[0];
    if (count0 == 0) return 0;
    return (count0 * chunk.stride) / count0 * chunk.lod_prefix_counts[std::min<std::uint64_t>(level, kMaxLodLevel)];
}

namespace {

// Entries, and pairs held over the buffer limit, of clouds that are no longer loaded give their slots back.
void drop_unloaded_clouds(PointCloudResidency& cache, std::span<const ResidencyCloud> clouds) {
    std::unordered_set<std::uint64_t> loaded;
    for (const auto& c : clouds)
        if (c.source) loaded.insert(c.id);
    for (auto it = cache.clouds.begin(); it != cache.clouds.end();) {
        if (loaded.contains(it->first)) {
            ++it;
            continue;
        }
        drop_cloud(cache, it->second);
        it = cache.clouds.erase(it);
    }
    std::erase_if(cache.over_limit_chunks, [&](std::uint64_t key) { return !loaded.contains(key >> 32); });
}

// Entries: rebuilt for new point data, refreshed otherwise. The arena goes when nothing is cached.
void refresh_cloud_entries(PointCloudResidency& cache, std::span<const ResidencyCloud> clouds,
                           const ResidencyFrame& frame) {
    for (const auto& c : clouds) {
        if (!c.source) continue;
        auto it = cache.clouds.find(c.id);
        // A different source pointer means new point data. The slots must go back before the entry
        // is erased, since its records are what names them.
        if (it != cache.clouds.end() && it->second.points != c.source) {
            drop_cloud(cache, it->second);
            cache.clouds.erase(it);
            it = cache.clouds.end();
        }
        if (it == cache.clouds.end()) {
            CachedPointCloud entry;
            entry.points = c.source;
            entry.chunks.resize(c.source->chunk_count());
            it = cache.clouds.emplace(c.id, std::move(entry)).first;
        }
        it->second.visible = c.visible;
        it->second.centre = c.centre;
        it->second.point_size = std::max(c.point_size, kMinSplatWidth);
        for (int a = 0; a < 3; ++a)
            it->second.centre_offset[a] = static_cast<float>(c.centre[a] - frame.scene_origin[a]);
    }
    // With no entry left, no record refers to a block by index any more, so the pools can be
    // dropped as a whole.
    if (cache.clouds.empty()) cache.arena.pools.clear();
}

// The level a chunk's upload aims at once its prefix at `target` exceeds the largest buffer: the next coarser
// level that fits and still adds to what is resident, or nothing when none does.
std::optional<std::uint64_t> level_within_buffer_limit(const ResidencyChunk& chunk, std::uint64_t target,
                                                       std::uint64_t resident, std::uint64_t max_buffer_size) {
    // With prefixes of 90, 50 and 20 MB at levels 0 to 2, 20 MB resident and a limit of 60 MB,
    // target 0 moves to 1, which is returned. With a limit of 40 MB level 1 does not fit and level
    // 2 adds nothing to the resident bytes, so there is no answer.
    for (;;) {
        if (target == kMaxLodLevel) return std::nullopt;
        const std::uint64_t next = prefix_bytes(chunk, target + 1);
        if (next <= resident) return std::nullopt;
        ++target;
        if (next <= max_buffer_size) return target;
    }
}

struct ChunksInView {
    std::unordered_set<std::uint64_t> keys;
    std::vector<Candidate> candidates;  // the chunks in view that need an upload
};

// Chunks in view, and those that need an upload.
ChunksInView chunks_in_view(PointCloudResidency& cache, const ResidencyFrame& frame) {
    const auto planes = planes_of(frame.view_proj);
    ChunksInView view;
    for (auto& [id, entry] : cache.clouds) {
        if (!entry.visible || entry.chunks.empty()) continue;
        const PointChunkSource& source = *entry.points;
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            const ResidencyChunk& chunk = source.chunk(i);
            Float3 lo, hi;
            for (int a = 0; a < 3; ++a) lo[a] = chunk.min[a] + entry.centre_offset[a], hi[a] = chunk.max[a] + entry.centre_offset[a];
            if (box_outside(planes, lo, hi)) continue;
            const std::uint64_t key = chunk_key(id, i);
            // Entered before the over-limit test, so that a chunk which cannot be refined further
            // still counts as in view and keeps the slot it has.
            view.keys.insert(key);
            if (cache.over_limit_chunks.contains(key)) continue;
            const ChunkResidency& record = entry.chunks[i];
            std::uint64_t target = 0, resident = 0;
            if (record.slot) {
                const std::uint64_t limit = std::min<std::uint64_t>(record.desired_level, kMaxLodLevel);
                // Already as fine as wanted; a wish for a coarser level does not shrink what is
                // resident.
                if (record.uploaded_level <= limit) continue;
                target = limit;
                resident = prefix_bytes(chunk, record.uploaded_level);
            } else {
                // A first upload takes the finest level with at most kInitialPrefixPoints points,
                // or the coarsest when no finer level is that small, which keeps the first step
                // short.
                target = kMaxLodLevel;
                for (std::uint64_t l = 0; l < kMaxLodLevel; ++l)
                    if (chunk.lod_prefix_counts[l] <= kInitialPrefixPoints) {
                        target = l;
                        break;
                    }
            }
            if (const std::uint64_t needed = prefix_bytes(chunk, target); needed > frame.max_buffer_size) {
                const auto fitting = level_within_buffer_limit(chunk, target, resident, frame.max_buffer_size);
                if (!fitting) {
                    // Remembered so that later updates skip the chunk and do not report it again
                    // each time. The size is passed on in whole MiB, rounded down.
                    cache.over_limit_chunks.insert(key);
                    if (frame.over_limit) frame.over_limit(needed >> 20);
                    continue;
                }
                target = *fitting;
            }
            // A step larger than a whole frame's budget is cut to the finest level whose step fits, so that a
            // big chunk still refines frame by frame; when not even the smallest step fits, that one step is
            // served alone in a frame of its own.
            const std::uint64_t coarsest = record.slot ? record.uploaded_level - 1 : kMaxLodLevel;
            while (target < coarsest && prefix_bytes(chunk, target) - resident > frame.upload_budget) ++target;
            Candidate candidate;
            candidate.cloud = id;
            candidate.chunk = i;
            candidate.target_level = target;
            // Takes the finer of the two levels. A slot that already has room for the target is
            // kept; one sized for level 3 with a target of 1 yields 1, and that difference makes
            // the upload move to a larger slot.
            candidate.slot_level = record.slot ? std::min(target, record.slot_level) : target;
            candidate.resident_bytes = resident;
            candidate.upload_bytes = prefix_bytes(chunk, target) - resident;
            candidate.current_level = record.slot ? record.uploaded_level : std::numeric_limits<std::uint64_t>::max();
            candidate.distance_sq = distance_sq_to_box(frame.camera_position, lo, hi);
            candidate.missing = !record.slot;
            view.candidates.push_back(candidate);
        }
    }
    return view;
}

// Chunks with nothing on screen first, then the coarsest resident prefixes, nearest first.
void order_uploads(std::vector<Candidate>& candidates) {
    // A higher level is coarser, so a chunk resident at level 5 is served before one at level 2.
    // strong_order gives even a NaN distance a fixed place, as sorting requires, and cloud and
    // chunk settle ties independently of the order of collection.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.missing != b.missing) return a.missing;
        if (a.current_level != b.current_level) return a.current_level > b.current_level;
        if (const auto d = std::strong_order(a.distance_sq, b.distance_sq); d != 0) return d < 0;
        if (a.cloud != b.cloud) return a.cloud < b.cloud;
        return a.chunk < b.chunk;
    });
}

// What left the view gives its slot back before the uploads, so that they can reuse it.
void release_slots_out_of_view(PointCloudResidency& cache, const std::unordered_set<std::uint64_t>& in_view) {
    // Hidden clouds have no keys in view, so they lose their slots as well. The levels and counts
    // of a record are left as they are; the next upload into a record without a slot sets them
    // anew.
    for (auto& [id, entry] : cache.clouds)
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            auto& record = entry.chunks[i];
            if (record.slot && !in_view.contains(chunk_key(id, i)))
                release_point_slot(cache.arena, *std::exchange(record.slot, std::nullopt));
        }
}

// Uploads within the budget. A slot that a recorded copy still reads is kept out of reuse until the frame's
// uploads are done: queue writes land before the frame's commands, so a reused slot's write would otherwise
// overwrite what the copy has yet to read.
void upload_within_budget(PointCloudResidency& cache, SlotStorage& storage, std::span<const Candidate> candidates,
                          const ResidencyFrame& frame, ResidencyOutcome& outcome) {
    std::uint64_t budget = frame.upload_budget;
    std::vector<std::byte>& bytes = cache.upload_scratch;
    for (const Candidate& c : candidates) {
        // A step larger than the whole budget is served only while nothing has been spent, and
        // then uses up the frame. With a budget of 100 and steps of 40, 150 and 60, the first and
        // third are served and the second waits; skipping it instead of stopping lets the 60
        // through.
        const bool alone = c.upload_bytes > frame.upload_budget && budget == frame.upload_budget;
        if (c.upload_bytes > budget && !alone) continue;
        auto& entry = cache.clouds.at(c.cloud);
        auto& record = entry.chunks[c.chunk];
        const ResidencyChunk& chunk = entry.points->chunk(c.chunk);
        std::optional<PointSlot> old;
        PointSlot slot;
        if (record.slot && record.slot_level == c.slot_level) {
            slot = *record.slot;
        } else {
            // An empty chunk still gets 16 bytes, so that it holds a slot and no longer counts as
            // missing.
            const std::uint64_t size = round_up_16(std::max<std::uint64_t>(prefix_bytes(chunk, c.slot_level), 16));
            slot = allocate_point_slot(cache.arena, storage, size);
            if (record.slot) {
                old = record.slot;
                // The resident bytes begin the finer prefix too, so they are copied between
                // buffers and only the rest is uploaded. Going from 1200 to 4800 bytes copies 1200
                // and writes 3600 behind them.
                storage.copy(old->block, old->offset, slot.block, slot.offset, c.resident_bytes);
                outcome.copied_bytes += c.resident_bytes;
            }
        }
        if (c.upload_bytes > 0) {
            const auto whole = entry.points->packed(c.chunk);
            // Writes straight from the packed points when they reach far enough. Otherwise read()
            // fills the scratch buffer, which only grows here and is reused between chunks and
            // updates.
            if (whole.size() >= c.resident_bytes + c.upload_bytes) {
                storage.write(slot.block, slot.offset + c.resident_bytes, whole.subspan(c.resident_bytes, c.upload_bytes));
            } else {
                if (bytes.size() < c.upload_bytes) bytes.resize(c.upload_bytes);
                const auto part = std::span(bytes).first(c.upload_bytes);
                entry.points->read(c.chunk, c.resident_bytes, part);
                storage.write(slot.block, slot.offset + c.resident_bytes, part);
            }
        }
        if (record.slot) {
            if (old) {
                cache.pending_release.push_back(std::move(*old));
                record.slot = slot;
                record.slot_level = c.slot_level;
            }
            // drawn_count is left alone, so the added points do not count as drawn yet. After a
            // step from level 3 to a desired level 1 it still holds the older count, and
            // residency_needs_frames answers true.
            record.uploaded_level = c.target_level;
        } else {
            record.slot = slot;
            record.slot_level = c.slot_level;
            // A first upload starts with its levels equal and its whole prefix drawn, so the chunk
            // is settled until a finer level is desired.
            record.uploaded_level = record.desired_level = record.seen_level = c.target_level;
            record.count_changed_at = frame.now;
            record.lod_prefix_counts = chunk.lod_prefix_counts;
            record.drawn_count = record.target_count = chunk.lod_prefix_counts[c.target_level];
            record.bounds_min = chunk.min;
            record.bounds_max = chunk.max;
            record.spacing = chunk.spacing;
        }
        budget = alone ? 0 : budget - c.upload_bytes;
        outcome.uploaded_bytes += c.upload_bytes;
    }
    for (auto& slot : cache.pending_release) release_point_slot(cache.arena, std::move(slot));
    cache.pending_release.clear();
}

// Still refining while a chunk in view waits for its prefix or for a finer one.
bool still_refining(const PointCloudResidency& cache, const std::unordered_set<std::uint64_t>& in_view) {
    for (const auto& [id, entry] : cache.clouds)
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            const std::uint64_t key = chunk_key(id, i);
            // Chunks over the buffer limit are left out, since no upload is coming that could end
            // their wait.
            if (!in_view.contains(key) || cache.over_limit_chunks.contains(key)) continue;
            const auto& record = entry.chunks[i];
            if (!record.slot || record.uploaded_level > record.desired_level) return true;
        }
    return false;
}

}  // namespace

// Entries must be current before the view is collected, and the view must be known before the
// slots outside it are freed. Candidates are themselves in view, so that release leaves their
// resident byte counts valid. Whether refinement goes on is judged last, from the records the
// uploads have changed.
ResidencyOutcome update_point_cloud_residency(PointCloudResidency& cache, SlotStorage& storage,
                                              std::span<const ResidencyCloud> clouds, const ResidencyFrame& frame) {
    ResidencyOutcome outcome;
    drop_unloaded_clouds(cache, clouds);
    refresh_cloud_entries(cache, clouds, frame);
    ChunksInView view = chunks_in_view(cache, frame);
    outcome.candidates = static_cast<std::uint32_t>(view.candidates.size());
    outcome.in_view = static_cast<std::uint32_t>(view.keys.size());
    order_uploads(view.candidates);
    release_slots_out_of_view(cache, view.keys);
    upload_within_budget(cache, storage, view.candidates, frame, outcome);
    cache.refining = still_refining(cache, view.keys);
    return outcome;
}

bool residency_needs_frames(const PointCloudResidency& cache) {
    if (cache.refining) return true;
    for (const auto& [id, entry] : cache.clouds) {
        if (!entry.visible) continue;
        for (const auto& record : entry.chunks) {
            if (!record.slot) continue;
            if (record.desired_level < record.uploaded_level) return true;
            // The drawn count is settled once it matches the coarser of the uploaded and desired
            // levels: with level 1 uploaded and level 3 desired, frames are needed until the count
            // of level 3 is drawn.
            const std::uint64_t level = std::min(std::max(record.uploaded_level, record.desired_level), kMaxLodLevel);
            if (record.drawn_count != record.lod_prefix_counts[level]) return true;
        }
    }
    return false;
}

}  // namespace vantric::rendering::scene
