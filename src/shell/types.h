// Shared array types. Lists that cross a function boundary are one-based:
// element 0 exists and holds no value, members are elements 1..n.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

using IntegerArray = std::vector<int32_t>;
using arctype = IntegerArray;
using RealArray = std::vector<double>;
using BooleanArray = std::vector<uint8_t>;
using WordArray = std::vector<uint16_t>;
using StringArray = std::vector<std::string>;
using IntegerMatrix = std::vector<IntegerArray>;
using StringMatrix = std::vector<StringArray>;
using IntegerArrayList = std::vector<IntegerArray>;
using BooleanMatrix = std::vector<BooleanArray>;

struct Pair {
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const Pair&) const = default;
};
using PairArray = std::vector<Pair>;
using PairMatrix = std::vector<PairArray>;

// A fresh one-based list: element 0 only, no members.
inline IntegerArray new_list() { return IntegerArray(1, 0); }
// Number of members of a one-based list ("High").
template <class V>
inline int32_t high(const V& v) {
    return v.empty() ? 0 : static_cast<int32_t>(v.size()) - 1;
}

}  // namespace tarnwell
