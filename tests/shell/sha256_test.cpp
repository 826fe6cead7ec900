// SHA-256 against the standard's test vectors, across the one- and
// two-block tails.
#include "shell/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

TEST(Sha256, StandardVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // Padding takes one marker byte and eight length bytes. A 55-byte text fills a 64-byte block
    // exactly, 55 + 1 + 8, while the 56-byte one spills into a second. A million bytes are 15625
    // full blocks, so the padding forms a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    };
    // The message gives the length, as one text is a million characters long.
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.text), c.digest) << c.text.size() << " bytes";
}

}  // namespace
}  // namespace tarnwell
