#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// MD5 (RFC 1321) fed piece by piece, computed by the system's own library (each system's
// folder gives it: OpenSSL's EVP interface on Linux).
class Md5Digest final
{
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Md5Digest();
    ~Md5Digest();

    // False once anything has failed; a failed digest never finishes. Finishing is done once.
    bool add (const void* data, std::size_t size);
    std::optional<Bytes> finish();

    // Two lowercase hexadecimal digits per byte, first byte first.
    static juce::String toHex (const Bytes& digest);

private:
    struct Context;
    struct ContextDeleter
    {
        void operator() (Context* context) const noexcept;
    };
    std::unique_ptr<Context, ContextDeleter> context;
    bool good = false;

    JUCE_DECLARE_NON_COPYABLE (Md5Digest)
};
