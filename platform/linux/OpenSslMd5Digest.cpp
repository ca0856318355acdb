/*
 * Computes an MD5 digest piece by piece through OpenSSL's EVP interface; a failure at construction
 * or in add() clears good, and finish() then returns nothing.
 */
#include "platform/Md5Digest.h"

#include <openssl/evp.h>

struct Md5Digest::Context
{
    EVP_MD_CTX* evp = EVP_MD_CTX_new();
};

void Md5Digest::ContextDeleter::operator() (Context* c) const noexcept
{
    if (c != nullptr)
        EVP_MD_CTX_free (c->evp);
    delete c;
}

Md5Digest::Md5Digest() : context (new Context)
{
    good = context->evp != nullptr && EVP_DigestInit_ex (context->evp, EVP_md5(), nullptr) == 1;
}

Md5Digest::~Md5Digest() = default;

bool Md5Digest::add (const void* data, std::size_t size)
{
    // An empty piece skips OpenSSL and leaves the state as it was, so data may be null when size
    // is 0.
    if (good && size > 0)
        good = EVP_DigestUpdate (context->evp, data, size) == 1;
    return good;
}

std::optional<Md5Digest::Bytes> Md5Digest::finish()
{
    if (! good)
        return std::nullopt;

    Bytes digest {};
    unsigned int length = 0;
    const auto finished = EVP_DigestFinal_ex (context->evp, digest.data(), &length) == 1 && length == digest.size();
    good = false; // a finished context takes nothing more
    if (! finished)
        return std::nullopt;
    return digest;
}
