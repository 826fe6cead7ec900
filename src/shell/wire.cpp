/*
 * Copies raw bytes onto the end of the writer's growing buffer.
 */
#include "shell/wire.h"

namespace tarnwell {

void WireWriter::append(const void* p, size_t n) {
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    if (n) std::memcpy(bytes_.data() + at, p, n);
}

}  // namespace tarnwell
