// SipHash-1-3 with 64-bit output over a byte stream written in pieces: one SipRound per 8-byte block, three
// in finalisation. How the writes are split does not change the digest. The fingerprints of project
// content use it with both keys zero; digests live in memory only and are never written to files.
//
// The typed writers fix the byte-stream conventions of those fingerprints: integers little-endian in their
// width, floats as their IEEE bit patterns (no canonicalisation: 0.0 and -0.0 differ), a text as its bytes
// followed by 0xFF, an optional as a u64 0 or 1 followed by the value when present.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace vantric::model {

class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : v0_(k0 ^ 0x736F'6D65'7073'6575ull),
          v1_(k1 ^ 0x646F'7261'6E64'6F6Dull),
          v2_(k0 ^ 0x6C79'6765'6E65'7261ull),
          v3_(k1 ^ 0x7465'6462'7974'6573ull) {}

    void write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        length_ += size;
        // Top up a partial block first.
        while (tail_bytes_ != 0 && size != 0) {
            push_byte(*bytes++);
            --size;
        }
        while (size >= 8) {
            std::uint64_t block;
            std::memcpy(&block, bytes, 8);
            compress(to_little_endian(block));
            bytes += 8;
            size -= 8;
        }
        while (size != 0) {
            push_byte(*bytes++);
            --size;
        }
    }

    void write_u8(std::uint8_t v) {
        length_ += 1;
        push_byte(v);
    }
    void write_u32(std::uint32_t v) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
        write(b, 4);
    }
    void write_u64(std::uint64_t v) {
        length_ += 8;
        if (tail_bytes_ == 0) {
            compress(v);
            return;
        }
        // Merge with the pending bytes: the low part completes the block, the high part stays pending.
        const unsigned shift = 8 * tail_bytes_;
        compress(tail_ | (v << shift));
        tail_ = v >> (64 - shift);
    }
    void write_f32(float v) { write_u32(std::bit_cast<std::uint32_t>(v)); }
    void write_f64(double v) { write_u64(std::bit_cast<std::uint64_t>(v)); }
    void write_text(std::string_view text) {
        write(text.data(), text.size());
        write_u8(0xFF);
    }
    template <typename T, typename WriteValue>
    void write_optional(const std::optional<T>& value, WriteValue&& write_value) {
        write_u64(value ? 1 : 0);
        if (value) write_value(*this, *value);
    }

    // The digest of everything written so far; the hasher itself is left unchanged.
    std::uint64_t finish() const {
        std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
        const std::uint64_t last = tail_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56);
        v3 ^= last;
        round(v0, v1, v2, v3);
        v0 ^= last;
        v2 ^= 0xFF;
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }

private:
    static std::uint64_t to_little_endian(std::uint64_t v) {
        if constexpr (std::endian::native == std::endian::little) return v;
        else return __builtin_bswap64(v);
    }

    static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t block) {
        v3_ ^= block;
        round(v0_, v1_, v2_, v3_);
        v0_ ^= block;
    }

    void push_byte(unsigned char byte) {
        tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_bytes_);
        if (++tail_bytes_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_bytes_ = 0;
        }
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;       // pending bytes of an unfinished block, little-endian
    unsigned tail_bytes_ = 0;      // 0..7
    std::uint64_t length_ = 0;     // bytes written
};

}  // namespace vantric::model
