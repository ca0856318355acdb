/*
 * Computes an MD5 piece by piece through OpenSSL's EVP calls. The flag good carries any failure
 * forward from construction, so a caller may ignore what add returns and check only finish.
 */
#include "images/Md5Digest.h"

#include <openssl/evp.h>

void Md5Digest::ContextDeleter::operator() (evp_md_ctx_st* c) const noexcept
{
    EVP_MD_CTX_free (c);
}

Md5Digest::Md5Digest() : context (EVP_MD_CTX_new())
{
    good = context != nullptr && EVP_DigestInit_ex (context.get(), EVP_md5(), nullptr) == 1;
}

Md5Digest::~Md5Digest() = default;

bool Md5Digest::add (const void* data, std::size_t size)
{
    // An empty piece leaves the digest and the flag as they were.
    if (good && size > 0)
        good = EVP_DigestUpdate (context.get(), data, size) == 1;
    return good;
}

std::optional<Md5Digest::Bytes> Md5Digest::finish()
{
    if (! good)
        return std::nullopt;

    Bytes digest {};
    unsigned int length = 0;
    const auto finished = EVP_DigestFinal_ex (context.get(), digest.data(), &length) == 1 && length == digest.size();
    // A second finish therefore gives nothing, and a later add returns false.
    good = false; // a finished context takes nothing more
    if (! finished)
        return std::nullopt;
    return digest;
}

juce::String Md5Digest::toHex (const Bytes& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    // Two digits a byte plus the terminating zero: 33 characters for 16 bytes.
    char text[2 * std::tuple_size<Bytes>::value + 1] {};
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        // High half first: 0x3c becomes "3c".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return juce::String (text);
}
