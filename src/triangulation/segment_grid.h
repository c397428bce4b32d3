// A sparse bucket grid over the plan boxes of many segments, answering "which segments may meet this one within
// the plan tolerance" so that pairwise checks that must find the first conflicting pair in enumeration
// order visit only the pairs that can meet. Built once; queried from any number of threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "triangulation/breakline_conflicts.h"

namespace vantric::triangulation {

// A pair of segments that conflict, with the text that says how.
struct SegmentConflict {
    std::uint32_t segment = 0, other = 0;
    std::string report;
};

class SegmentGrid {
public:
    explicit SegmentGrid(std::span<const BreaklineSegment> segments);

    // Indices (into the segment list) of every segment whose plan box comes within the tolerance of the
    // box of segment `i`, `i` included, in ascending order. Any pair of segments that the plan intersection
    // does not call disjoint is among them.
    void candidates(std::size_t i, std::vector<std::uint32_t>& out) const;

    // The same for a plan point: every segment that may lie within the tolerance of it.
    void candidates_near(model::Vec2 point, std::vector<std::uint32_t>& out) const;

    // The conflict `test` finds for the first segment, in index order, for which it finds one, given the
    // segment and its candidates; the segments are tested in parallel. Stops early, with what it found so
    // far, once `cancel` is set.
    using ConflictTest = std::function<std::optional<SegmentConflict>(std::uint32_t, std::span<const std::uint32_t>)>;
    std::optional<SegmentConflict> first_conflict(const ConflictTest& test, const std::atomic<bool>* cancel = nullptr) const;

private:
    // The cells of the segment's box widened by the margin; false when it spans too many of them.
    bool cell_range(const BreaklineSegment& s, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                    std::int64_t& y1) const;
    bool boxes_near(const BreaklineSegment& a, const BreaklineSegment& b) const;
    void collect(const BreaklineSegment& s, std::vector<std::uint32_t>& out) const;

    std::span<const BreaklineSegment> segments_;
    double origin_x_ = 0.0, origin_y_ = 0.0, cell_ = 1.0;
    // The occupied cells in (column, row) order: a query's cells, and those of the next query along a line,
    // then lie close together in memory, where a hash table would scatter them and miss the caches on
    // nearly every lookup. A query finds its columns by a search of the distinct columns, and its cells by
    // a search of each column's rows.
    std::vector<std::int64_t> columns_;        // the distinct columns, ascending
    std::vector<std::uint32_t> column_cells_;  // the first cell of each column, then the number of cells
    std::vector<std::int64_t> cell_rows_;      // the row of each cell, ascending within its column
    std::vector<std::uint32_t> cell_items_;    // the first item of each cell, then the number of items
    std::vector<std::uint32_t> items_;         // segment indices, grouped by cell
    std::vector<std::uint32_t> oversized_;  // segments spanning too many cells, checked against every query
};

}  // namespace vantric::triangulation
