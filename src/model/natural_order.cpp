#include "model/natural_order.h"

#include "common/text.h"

namespace vantric::model {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Compared as unsigned bytes, so that UTF-8 sorts after ASCII.
unsigned char fold(unsigned char c) { return static_cast<unsigned char>(ascii_lower(static_cast<char>(c))); }

std::string_view strip_leading_zeros(std::string_view run) {
    std::size_t i = 0;
    while (i < run.size() && run[i] == '0') ++i;
    return run.substr(i);
}

}  // namespace

std::string_view natural_cmp_digit_run(std::string_view text, std::size_t& position) {
    std::size_t start = position;
    while (position < text.size() && is_digit(static_cast<unsigned char>(text[position]))) ++position;
    return text.substr(start, position - start);
}

// Characters are Unicode scalar values, but only ASCII digits and ASCII capitals are treated specially, and
// UTF-8 preserves code-point order byte by byte. Walking bytes therefore gives the order of walking
// decoded characters (the first differing byte of two differing characters orders them by code point), and
// stays defined for text that is not valid UTF-8.
std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (j >= b.size()) {
            if (i < a.size()) return std::strong_ordering::greater;
            break;
        }
        if (i >= a.size()) return std::strong_ordering::less;
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        if (is_digit(ca) && is_digit(cb)) {
            std::string_view run_a = strip_leading_zeros(natural_cmp_digit_run(a, i));
            std::string_view run_b = strip_leading_zeros(natural_cmp_digit_run(b, j));
            if (run_a.size() != run_b.size()) return run_a.size() <=> run_b.size();
            if (auto order = run_a.compare(run_b); order != 0) return order <=> 0;
            continue;
        }
        if (auto order = fold(ca) <=> fold(cb); order != 0) return order;
        ++i;
        ++j;
    }
    // Equal in the natural sense: plain bytes decide.
    auto order = a.compare(b);
    return order <=> 0;
}

}  // namespace vantric::model
