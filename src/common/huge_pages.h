// Large buffers that are filled right after they are allocated (decoded arrays of a project being opened)
// cost one page fault per 4 KB page when first written, which dominates their filling on many machines.
// Asking the kernel to back them with transparent huge pages takes one fault per 2 MB instead. Only a hint:
// where the kernel does not offer huge pages nothing changes.
#pragma once

#include <cstddef>
#include <vector>

namespace vantric {

// Hints huge pages for the whole 2 MB pages inside [data, data + bytes); nothing for less than 4 MB.
void advise_huge_pages(void* data, std::size_t bytes);

// `v.resize(n)`, with the storage of a growth hinted before its new elements are written.
template <typename T>
void resize_with_huge_pages(std::vector<T>& v, std::size_t n) {
    if (n > v.capacity()) {
        v.reserve(n);
        advise_huge_pages(v.data(), v.capacity() * sizeof(T));
    }
    v.resize(n);
}

}  // namespace vantric
