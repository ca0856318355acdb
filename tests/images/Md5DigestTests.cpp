// MD5 from the RFC's own test suite.

#include "platform/Md5Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// Feeds every input to Md5Digest in two pieces, compares the finished digest as lower-case hex,
// and checks that finishing a second time gives no value.
TEST (Md5, gives_the_digests_of_the_rfc_1321_test_suite_fed_in_pieces)
{
    const std::pair<const char*, const char*> suite[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };

    for (const auto& [input, digest] : suite)
    {
        const std::string text (input);
        Md5Digest md5;
        // Integer division: "abc" is split into 1 and 2 bytes, "a" into 0 and 1, and the empty
        // text makes two empty adds, which must succeed as well.
        const auto half = text.size() / 2;
        EXPECT_TRUE (md5.add (text.data(), half));
        EXPECT_TRUE (md5.add (text.data() + half, text.size() - half));
        const auto result = md5.finish();
        // Ends the test here if there is no digest, since the next line dereferences it.
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (Md5Digest::toHex (*result), digest) << '"' << input << '"';
        EXPECT_FALSE (md5.finish().has_value()) << "a digest finishes once";
    }
}
} // namespace
