/*
 * Seeds the generator from the system clock; the modulo keeps the value below 86400000, within 32
 * bits.
 */
#include "partition/random.h"

#include <chrono>

namespace tarnwell {

void Random::seed_from_clock() {
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    auto ms = duration_cast<milliseconds>(now).count() % 86400000LL;
    random_seed = static_cast<uint32_t>(ms);
}

}  // namespace tarnwell
