/*
 * Hashes data piece by piece through CNG and gives the digest out once. The flag good links the
 * steps: the constructor sets it, a failed call or finish() clears it, and after that add()
 * returns false and finish() nullopt.
 */
#include "platform/Md5Digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

// Windows has no OpenSSL; CNG computes the same digest.
struct Md5Digest::Context
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

void Md5Digest::ContextDeleter::operator() (Context* c) const noexcept
{
    if (c == nullptr)
        return;
    // The hash goes before the provider it was created from.
    if (c->hash != nullptr)
        BCryptDestroyHash (c->hash);
    if (c->algorithm != nullptr)
        BCryptCloseAlgorithmProvider (c->algorithm, 0);
    delete c;
}

Md5Digest::Md5Digest() : context (new Context)
{
    // If the provider does not open, && skips creating a hash on it.
    good = BCRYPT_SUCCESS (BCryptOpenAlgorithmProvider (&context->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))
           && BCRYPT_SUCCESS (BCryptCreateHash (context->algorithm, &context->hash, nullptr, 0, nullptr, 0, 0));
}

Md5Digest::~Md5Digest() = default;

bool Md5Digest::add (const void* data, std::size_t size)
{
    auto* bytes = static_cast<const UCHAR*> (data);
    while (good && size > 0)
    {
        // CNG takes a 32-bit length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const auto piece = static_cast<ULONG> (std::min<std::size_t> (size, 1u << 30));
        good = BCRYPT_SUCCESS (BCryptHashData (context->hash, const_cast<PUCHAR> (bytes), piece, 0));
        bytes += piece;
        size -= piece;
    }
    return good;
}

std::optional<Md5Digest::Bytes> Md5Digest::finish()
{
    if (! good)
        return std::nullopt;

    Bytes digest {};
    const auto finished = BCRYPT_SUCCESS (BCryptFinishHash (context->hash, digest.data(), static_cast<ULONG> (digest.size()), 0));
    good = false; // a finished hash takes nothing more
    if (! finished)
        return std::nullopt;
    return digest;
}
