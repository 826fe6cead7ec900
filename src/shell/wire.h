// Bytes for another process of the same program on the same kind of machine:
// numbers in the machine's own layout, lists as a count and their elements.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tarnwell {

// No types or names are stored, so the reader must ask for the same types in the same order.
class WireWriter {
public:
    template <class T>
        requires std::is_arithmetic_v<T>
    void put(T value) {
        append(&value, sizeof(T));
    }
    // The text "abc" takes 11 bytes: an eight-byte count of 3, then the characters without a
    // terminator.
    void put(const std::string& text) {
        put<uint64_t>(text.size());
        append(text.data(), text.size());
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    void put(const std::vector<T>& list) {
        put<uint64_t>(list.size());
        append(list.data(), list.size() * sizeof(T));
    }
    const std::vector<char>& bytes() const { return bytes_; }
    // Moves the buffer out, which leaves the writer empty.
    std::vector<char> take() { return std::move(bytes_); }

private:
    void append(const void* p, size_t n);
    std::vector<char> bytes_;
};

// Reads what a WireWriter wrote; a short or overlong message throws.
class WireReader {
public:
    // The bytes are not copied, so they must outlive the reader.
    WireReader(const char* data, size_t size) : data_(data), size_(size) {}
    explicit WireReader(const std::vector<char>& bytes) : WireReader(bytes.data(), bytes.size()) {}

    template <class T>
        requires std::is_arithmetic_v<T>
    T get() {
        T value;
        // Earlier strings can leave the position unaligned for T, hence a copy instead of a cast
        // pointer.
        std::memcpy(&value, take(sizeof(T)), sizeof(T));
        return value;
    }
    std::string get_string() {
        const uint64_t n = count(1);
        return std::string(take(n), n);
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    std::vector<T> get_list() {
        const uint64_t n = count(sizeof(T));
        std::vector<T> list(n);
        if (n) std::memcpy(list.data(), take(n * sizeof(T)), n * sizeof(T));
        return list;
    }
    bool at_end() const { return pos_ == size_; }

private:
    // Checks the count against the bytes left before the caller allocates. Dividing avoids the
    // overflow a product could have: with 20 bytes left and 8-byte elements, 2 passes and 3
    // throws.
    uint64_t count(size_t element) {
        const auto n = get<uint64_t>();
        if (n > (size_ - pos_) / element) throw std::runtime_error("a cluster message is cut short");
        return n;
    }
    const char* take(size_t n) {
        // pos_ never exceeds size_, so the subtraction cannot wrap; a throw leaves pos_ unmoved.
        if (n > size_ - pos_) throw std::runtime_error("a cluster message is cut short");
        const char* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    const char* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace tarnwell
