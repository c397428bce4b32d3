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

// Writes a zero into each 4 KB page of fresh storage of at least 64 MB on all threads, so that the faults that
// bring its pages in, and the kernel's clearing of them, are shared out instead of falling on the one thread
// that goes on to initialise the elements; the rest of each page, which that thread writes anyway, is not
// written twice. Nothing for less.
void fault_in_on_all_threads(void* data, std::size_t bytes);

// Gives the pages inside [data, data + bytes) back to the system on all threads, for storage of at least
// 64 MB that is about to be freed: freed whole, its pages are returned by the one thread that frees it, which
// for a few hundred megabytes takes tens of milliseconds. The contents are lost; nothing for less.
void release_pages_on_all_threads(void* data, std::size_t bytes);

// `v.resize(n)`, with the storage of a growth hinted, and brought in on all threads when it is large, before its
// new elements are written.
template <typename T>
void resize_with_huge_pages(std::vector<T>& v, std::size_t n) {
    if (n > v.capacity()) {
        const std::size_t old_bytes = v.size() * sizeof(T);
        v.reserve(n);
        advise_huge_pages(v.data(), v.capacity() * sizeof(T));
        fault_in_on_all_threads(reinterpret_cast<unsigned char*>(v.data()) + old_bytes, v.capacity() * sizeof(T) - old_bytes);
    }
    v.resize(n);
}

}  // namespace vantric
