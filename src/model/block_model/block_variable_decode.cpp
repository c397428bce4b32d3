/*
 * Prepares a block variable for colouring and picks the one a new model starts with. A decode
 * shares the stored values, takes its range from the category labels or from a scan of the
 * renderable values, and adds counts per code for categorical variables. The initial choice runs
 * that decode on a candidate and looks at the resulting range before settling. The label formatter
 * stands apart and turns a range into text.
 */
#include "model/block_model/block_variable_decode.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "model/block_model/block_variable_data.h"

namespace vantric::model::block_model {

std::optional<ValueRange> block_variable_range(const ValueArray& values, const RenderableBlocks& renderable,
                                               std::optional<double> empty_value) {
    bool any = false;
    double lo = 0.0, hi = 0.0;
    const auto visit = [&](std::uint64_t i) {
        // A renderable index can lie past the end of a short column; such blocks are left out.
        if (i >= values.size()) return;
        const double v = values[i];
        if (is_empty_block_value(v, empty_value)) return;
        if (!any) {
            // The first value that counts seeds both ends, so the starting zeros never enter the
            // range.
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    if (renderable.is_all()) {
        // Whole models are opened with this range worked out, on all cores: ranges are joined left to right
        // and min and max keep the earlier of equal values, so the answer is the one-pass answer.
        const std::uint64_t n = std::min<std::uint64_t>(renderable.all_count, values.size());
        struct Span {
            bool any = false;
            double lo = 0.0, hi = 0.0;
        };
        const Span span = tbb::parallel_reduce(
            tbb::blocked_range<std::uint64_t>(0, n, 1 << 16), Span{},
            [&](const tbb::blocked_range<std::uint64_t>& r, Span acc) {
                for (std::uint64_t i = r.begin(); i != r.end(); ++i) {
                    const double v = values[i];
                    if (is_empty_block_value(v, empty_value)) continue;
                    if (!acc.any) {
                        acc = {true, v, v};
                    } else {
                        acc.lo = std::min(acc.lo, v);
                        acc.hi = std::max(acc.hi, v);
                    }
                }
                return acc;
            },
            [](const Span& a, const Span& b) {
                // A span without values still holds lo = hi = 0 and must be dropped, not merged:
                // joined with 5..9 it would give 0..9.
                if (!a.any) return b;
                if (!b.any) return a;
                return Span{true, std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
            });
        if (!span.any) return std::nullopt;
        return ValueRange{span.lo, span.hi};
    }
    renderable.for_each(visit);
    if (!any) return std::nullopt;
    return ValueRange{lo, hi};
}

std::shared_ptr<const CategoryCounts> count_block_categories(const ValueArray& values,
                                                             const RenderableBlocks& renderable) {
    auto counts = std::make_shared<CategoryCounts>();
    renderable.for_each([&](std::uint64_t i) {
        if (i >= values.size()) return;
        const double v = values[i];
        // These tests make the cast below exact: NaN, -1 and 2.5 are skipped, and 4294967295 is
        // the largest code that fits.
        if (!std::isfinite(v) || v < 0.0 || v > 4294967295.0 || std::floor(v) != v) return;
        ++counts->counts[static_cast<std::uint32_t>(v)];
        ++counts->total;
    });
    return counts;
}

std::optional<ValueRange> categorical_code_range(const BlockVariable& variable) {
    if (!is_categorical_block_type(variable.type_name) || variable.category_labels.empty()) return std::nullopt;
    // The labels are ordered by code, so the two ends are the smallest and largest code. A single
    // category gives a range with equal ends.
    return ValueRange{static_cast<double>(variable.category_labels.begin()->first),
                      static_cast<double>(variable.category_labels.rbegin()->first)};
}

std::optional<BlockVariableDecode> decode_block_variable(const BlockModelContent& content,
                                                         const RenderableBlocks& renderable,
                                                         std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    BlockVariableDecode decode;
    decode.name = std::string(*name);
    // Values are attached even when no variable of that name is described; range and counts then
    // stay absent.
    if (const SharedValues* values = content.find_values(*name)) decode.values = *values;
    if (const BlockVariable* variable = content.find_variable(*name)) {
        const bool categorical = is_categorical_block_type(variable->type_name);
        // Labels take precedence over the data, so the range covers categories that no block uses
        // and exists even without values. A categorical variable without labels has its values
        // scanned like a numeric one.
        if (categorical && !variable->category_labels.empty())
            decode.range = categorical_code_range(*variable);
        else if (decode.values)
            decode.range = block_variable_range(*decode.values, renderable, block_variable_numeric_empty_value(*variable));
        if (categorical && decode.values) decode.category_counts = count_block_categories(*decode.values, renderable);
    }
    return decode;
}

InitialColorVariable choose_initial_color_variable(const BlockModelContent& content,
                                                     const RenderableBlocks& renderable) {
    const auto numeric = list_numeric_block_variables(content.variables);
    const BlockVariable* candidate = nullptr;
    for (const BlockVariable* v : numeric)
        if (!v->hidden) {
            candidate = v;
            break;
        }
    // When all numeric variables are hidden, the first of them is tried anyway.
    if (!candidate && !numeric.empty()) candidate = numeric.front();

    InitialColorVariable first;
    if (candidate) {
        first.name = candidate->name;
        first.decode = decode_block_variable(content, renderable, candidate->name);
        // A missing range means no value counted, for instance a column holding nothing but empty
        // values; the search then moves on to categorical variables.
        if (first.decode && first.decode->range) return first;
    }
    for (const BlockVariable* v : list_colorable_block_variables(content.variables)) {
        if (!is_categorical_block_type(v->type_name) || v->hidden) continue;
        return InitialColorVariable{v->name, decode_block_variable(content, renderable, v->name)};
    }
    // Without a visible categorical variable the numeric candidate is kept although it has no
    // range. With no candidate either, both fields are absent.
    return first;
}

namespace {

int decimals_needed(double x) {
    for (int d = 0; d <= 3; ++d) {
        const double scale = std::pow(10.0, d);
        const double r = std::round(x * scale);
        // The tolerance grows with the size of x but not below 1e-8. For 0.25, zero decimals give
        // 0, one gives 0.3 and two give 0.25, so the result is 2.
        if (std::fabs(r / scale - x) <= std::max(std::fabs(x), 1.0) * 1e-8) return d;
    }
    return 4;
}

}  // namespace

std::string format_range_label(double min, double max) {
    // Both ends share one precision: 0 and 0.25 give "(0.00 - 0.25)".
    const int d = std::max(decimals_needed(min), decimals_needed(max));
    return fmt::format("({:.{}f} - {:.{}f})", min, d, max, d);
}

}  // namespace vantric::model::block_model
