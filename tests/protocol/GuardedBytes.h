#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Holds bytes flush against an unreadable page, so that reading one byte past the end faults
// at once, in any build (a sanitizer build catches the same overread on the heap copy too).
class GuardedBytes final
{
public:
    explicit GuardedBytes (const std::vector<std::uint8_t>& bytes)
        : pageSize (static_cast<std::size_t> (sysconf (_SC_PAGESIZE))),
          mappedSize (((bytes.size() + pageSize - 1) / pageSize + 1) * pageSize)
    {
        void* pages = mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::runtime_error ("mmap failed");
        base = static_cast<std::uint8_t*> (pages);
        std::uint8_t* guard = base + mappedSize - pageSize;
        if (mprotect (guard, pageSize, PROT_NONE) != 0)
            throw std::runtime_error ("mprotect failed");
        start = guard - bytes.size();
        if (! bytes.empty())
            std::memcpy (start, bytes.data(), bytes.size());
        length = static_cast<int> (bytes.size());
    }

    ~GuardedBytes() { munmap (base, mappedSize); }

    GuardedBytes (const GuardedBytes&) = delete;
    GuardedBytes& operator= (const GuardedBytes&) = delete;

    const std::uint8_t* data() const noexcept { return start; }
    int size() const noexcept { return length; }

private:
    std::size_t pageSize;
    std::size_t mappedSize;
    std::uint8_t* base = nullptr;
    std::uint8_t* start = nullptr;
    int length = 0;
};
