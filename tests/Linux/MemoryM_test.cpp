// Zero pages given back to the system: only pages that are all zero, in large regions mapped
// during the call that are resident from end to end; their contents read the same afterwards.
#include "Linux/Platform_Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
const size_t kPage = size_t(sysconf(_SC_PAGESIZE));
const size_t kRegion = kMemoryZeroRegionMinimum;

std::vector<bool> Resident(unsigned char* at, size_t bytes)
{
    std::vector<unsigned char> v(bytes / kPage);
    EXPECT_EQ(mincore(at, bytes, v.data()), 0);
    std::vector<bool> out;
    for (unsigned char c : v)
        out.push_back((c & 1) != 0);
    return out;
}

// What the call maps: a table filled with zeros and then written on two pages (as a library's
// table of slots), and a region touched on a few pages only (as a thread's stack). A page with no
// access between them keeps the kernel from merging the two into one mapping.
struct Made
{
    unsigned char* base = nullptr;
    unsigned char* table = nullptr;
    unsigned char* sparse = nullptr;
};

void MakeRegions(void* context)
{
    auto* m = static_cast<Made*>(context);
    void* base = mmap(nullptr, 2 * kRegion + kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    m->base = static_cast<unsigned char*>(base);
    m->table = m->base;
    m->sparse = m->base + kRegion + kPage;
    ASSERT_EQ(mprotect(m->table, kRegion, PROT_READ | PROT_WRITE), 0);
    ASSERT_EQ(mprotect(m->sparse, kRegion, PROT_READ | PROT_WRITE), 0);
    for (size_t i = 0; i < kRegion; ++i)
        m->table[i] = 0;
    m->table[2 * kPage + 17] = 0xAB;
    m->table[kRegion - 1] = 0xCD;
    for (size_t p : {size_t(0), 5 * kPage, 9 * kPage})
        m->sparse[p] = 0;
}
} // namespace

TEST(MemoryZeroPages, GivesBackOnlyTheZeroPagesOfFullyResidentNewRegions)
{
    // A zero-filled region mapped before the call is not the call's to give back.
    auto* earlier = static_cast<unsigned char*>(
        mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(earlier, MAP_FAILED);
    for (size_t i = 0; i < kRegion; ++i)
        earlier[i] = 0;

    Made m;
    const size_t released = Memory_ReleaseZeroPagesMappedBy(MakeRegions, &m);
    ASSERT_NE(m.base, nullptr);
    const size_t pages = kRegion / kPage;
    EXPECT_GE(released, (pages - 2) * kPage);

    // The table: only its two written pages stay resident, with their bytes; the rest reads zero.
    const std::vector<bool> table = Resident(m.table, kRegion);
    for (size_t p = 0; p < pages; ++p)
        EXPECT_EQ(table[p], p == 2 || p == pages - 1) << "page " << p;
    EXPECT_EQ(m.table[2 * kPage + 17], 0xAB);
    EXPECT_EQ(m.table[kRegion - 1], 0xCD);
    size_t nonZero = 0;
    for (size_t i = 0; i < kRegion; ++i)
        nonZero += m.table[i] != 0;
    EXPECT_EQ(nonZero, 2u);

    // The partly touched region and the earlier one keep every resident page.
    const std::vector<bool> sparse = Resident(m.sparse, kRegion);
    for (size_t p : {size_t(0), size_t(5), size_t(9)})
        EXPECT_TRUE(sparse[p]) << "page " << p;
    for (bool r : Resident(earlier, kRegion))
        EXPECT_TRUE(r);

    munmap(m.base, 2 * kRegion + kPage);
    munmap(earlier, kRegion);
}
