#include "sched/host_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace {

// Images are laid out in stretches of this many bytes: each is all 0xFF
// (shared pages), all zero (plain zero pages) or held in the image's memory file.
constexpr size_t STRETCH = 64 * 1024;
// A large page of the host (transparent huge pages).
constexpr size_t LARGE_PAGE = 2 * 1024 * 1024;
// The pages every 0xFF stretch maps; a longer run maps them repeatedly.
constexpr size_t FILL_SPAN = 2 * 1024 * 1024;

size_t round_pages(size_t n) { return (n + HOST_PAGE - 1) / HOST_PAGE * HOST_PAGE; }

bool write_all(int fd, const uint8_t *p, size_t n, off_t at)
{
    while (n) {
        const ssize_t k = pwrite(fd, p, n, at);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
        at += k;
    }
    return true;
}

} // namespace

// What a stretch of an image holds.
enum : uint8_t {
    STRETCH_DATA = 0,   // in the memory file, at its own offset
    STRETCH_ERASED = 1, // all 0xFF: the shared 0xFF pages
    STRETCH_ZERO = 2,   // all zero: a view's own zero pages, nothing mapped
};

struct page_image {
    size_t bytes = 0;          // the image's length
    int data_fd = -1;          // the data stretches
    int fill_fd = -1;          // FILL_SPAN bytes of 0xFF
    std::vector<uint8_t> kind; // STRETCH_* per stretch
    ~page_image()
    {
        if (data_fd >= 0)
            close(data_fd);
        if (fill_fd >= 0)
            close(fill_fd);
    }
};

bool page_region_alloc(page_region *r, size_t bytes)
{
    page_region_free(r);
    const size_t mapped = round_pages(bytes ? bytes : 1);
    void *p =
        mmap(nullptr, mapped + HOST_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    r->base = static_cast<uint8_t *>(p);
    r->bytes = bytes;
    r->mapped = mapped;
    // The page after the buffer faults: a run past the end stops there.
    mprotect(r->base + mapped, HOST_PAGE, PROT_NONE);
    return true;
}

bool page_region_alloc_dense(page_region *r, size_t bytes)
{
    page_region_free(r);
    const size_t mapped = round_pages(bytes ? bytes : 1);
    // Mapped with room to start on a large page; the rest is handed back.
    const size_t total = mapped + HOST_PAGE + LARGE_PAGE;
    void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    uint8_t *const raw = static_cast<uint8_t *>(p);
    uint8_t *const base =
        reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(raw) + LARGE_PAGE - 1) & ~uintptr_t(LARGE_PAGE - 1));
    uint8_t *const end = base + mapped + HOST_PAGE;
    if (base > raw)
        munmap(raw, size_t(base - raw));
    if (raw + total > end)
        munmap(end, size_t(raw + total - end));
    r->base = base;
    r->bytes = bytes;
    r->mapped = mapped;
    mprotect(r->base + mapped, HOST_PAGE, PROT_NONE);
    // Only a hint: without large pages the memory is the same, in small pages.
    madvise(r->base, mapped, MADV_HUGEPAGE);
    return true;
}

void page_region_free(page_region *r)
{
    if (r->base)
        munmap(r->base, r->mapped + HOST_PAGE);
    *r = page_region{};
}

void page_region_zero(page_region *r)
{
    if (!r->base)
        return;
    if (r->image) {
        // A view goes back to plain zero pages.
        const size_t bytes = r->bytes;
        page_region_alloc(r, bytes);
        return;
    }
    // Private anonymous pages read as zero again after this.
    if (madvise(r->base, r->mapped, MADV_DONTNEED) != 0)
        std::memset(r->base, 0, r->mapped);
}

bool page_region_view(page_region *r, const std::shared_ptr<const page_image> &image)
{
    if (!page_region_alloc(r, image->bytes))
        return false;
    r->image = image;
    const size_t stretches = image->kind.size();
    for (size_t s = 0; s < stretches;) {
        // A run of stretches of one kind becomes one mapping (0xFF runs: one
        // per FILL_SPAN); zero runs keep the region's own zero pages.
        const uint8_t kind = image->kind[s];
        size_t e = s + 1;
        while (e < stretches && image->kind[e] == kind && (kind != STRETCH_ERASED || (e - s) * STRETCH < FILL_SPAN))
            e++;
        const size_t at = s * STRETCH;
        const size_t len = std::min(e * STRETCH, r->mapped) - at;
        s = e;
        if (kind == STRETCH_ZERO)
            continue;
        const int fd = kind == STRETCH_ERASED ? image->fill_fd : image->data_fd;
        const off_t offset = kind == STRETCH_ERASED ? 0 : off_t(at);
        if (mmap(r->base + at, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, offset) == MAP_FAILED) {
            page_region_free(r);
            return false;
        }
    }
    return true;
}

namespace {

// STRETCH bytes of 0xFF.
const uint8_t *erased_stretch()
{
    static const std::vector<uint8_t> ff(STRETCH, 0xFF);
    return ff.data();
}

// STRETCH zero bytes.
const uint8_t *zero_stretch()
{
    static const std::vector<uint8_t> zero(STRETCH, 0);
    return zero.data();
}

// What a stretch holds, from a pass that stops at the first byte that is
// neither all 0xFF nor all zero can be.
uint8_t classify(const uint8_t *p)
{
    uint64_t first;
    std::memcpy(&first, p, sizeof first);
    if (first != 0 && first != ~uint64_t(0))
        return STRETCH_DATA;
    const uint8_t *same = first == 0 ? zero_stretch() : erased_stretch();
    if (std::memcmp(p, same, STRETCH) != 0)
        return STRETCH_DATA;
    return first == 0 ? STRETCH_ZERO : STRETCH_ERASED;
}

// The CRC-32 of a whole stretch of its kind, without a pass over erased and
// zero ones (their CRCs are combined in).
uint32_t crc_add_stretch(uint32_t crc, uint8_t kind, const uint8_t *p)
{
    if (kind == STRETCH_DATA)
        return uint32_t(crc32_z(crc, p, STRETCH));
    static const uLong shift = crc32_combine_gen64(z_off64_t(STRETCH));
    static const uLong crc_zero = crc32_z(0, zero_stretch(), STRETCH);
    static const uLong crc_erased = crc32_z(0, erased_stretch(), STRETCH);
    return uint32_t(crc32_combine_op(crc, kind == STRETCH_ZERO ? crc_zero : crc_erased, shift));
}

// Files a whole stretch of the given kind as stretch `index`.
bool put_stretch(page_image_builder *b, size_t index, uint8_t kind, const uint8_t *p)
{
    b->image->kind[index] = kind;
    return kind != STRETCH_DATA || write_all(b->image->data_fd, p, STRETCH, off_t(index * STRETCH));
}

// Appends n bytes (data, or zeros when data is null).
void append(page_image_builder *b, const uint8_t *data, size_t n)
{
    if (!b->image)
        return;
    const size_t room = b->image->bytes - std::min(b->image->bytes, b->written);
    n = std::min(n, room);
    while (n) {
        const size_t index = b->written / STRETCH;
        if (b->chunk.empty() && n >= STRETCH) {
            // A whole stretch straight from the caller's bytes.
            const uint8_t kind = data ? classify(data) : uint8_t(STRETCH_ZERO);
            if (b->take_crc)
                b->crc = crc_add_stretch(b->crc, kind, data);
            if (!put_stretch(b, index, kind, data)) {
                b->image.reset();
                return;
            }
            if (data)
                data += STRETCH;
            n -= STRETCH;
            b->written += STRETCH;
            continue;
        }
        const size_t take = std::min(n, STRETCH - b->chunk.size());
        const uint8_t *src = data ? data : zero_stretch();
        if (b->take_crc)
            b->crc = uint32_t(crc32_z(b->crc, src, take));
        b->chunk.insert(b->chunk.end(), src, src + take);
        if (data)
            data += take;
        n -= take;
        b->written += take;
        if (b->chunk.size() == STRETCH) {
            const bool ok = put_stretch(b, index, classify(b->chunk.data()), b->chunk.data());
            b->chunk.clear();
            if (!ok) {
                b->image.reset();
                return;
            }
        }
    }
}

} // namespace

bool page_image_begin(page_image_builder *b, size_t bytes)
{
    b->image.reset();
    b->chunk.clear();
    b->written = 0;
    b->crc = uint32_t(crc32_z(0, nullptr, 0));
    auto image = std::make_shared<page_image>();
    image->bytes = bytes;
    image->data_fd = memfd_create("nb7k-image", MFD_CLOEXEC);
    image->fill_fd = memfd_create("nb7k-erased", MFD_CLOEXEC);
    if (image->data_fd < 0 || image->fill_fd < 0)
        return false;
    const size_t stretches = (bytes + STRETCH - 1) / STRETCH;
    if (ftruncate(image->data_fd, off_t(stretches * STRETCH)) != 0)
        return false;
    for (size_t at = 0; at < FILL_SPAN; at += STRETCH)
        if (!write_all(image->fill_fd, erased_stretch(), STRETCH, off_t(at)))
            return false;
    image->kind.assign(stretches, STRETCH_ERASED);
    b->chunk.reserve(STRETCH);
    b->image = std::move(image);
    return true;
}

void page_image_append(page_image_builder *b, const uint8_t *data, size_t n)
{
    if (data)
        append(b, data, n);
}

void page_image_append_zeros(page_image_builder *b, size_t n) { append(b, nullptr, n); }

std::shared_ptr<const page_image> page_image_finish(page_image_builder *b)
{
    if (!b->image)
        return nullptr;
    if (!b->chunk.empty()) {
        // The last stretch is padded with 0xFF (the padding is not part of the CRC).
        std::vector<uint8_t> &c = b->chunk;
        c.resize(STRETCH, 0xFF);
        const bool ok = put_stretch(b, (b->written - 1) / STRETCH, classify(c.data()), c.data());
        c.clear();
        if (!ok)
            return nullptr;
    }
    // Stretches never reached stay erased.
    std::shared_ptr<const page_image> image = std::move(b->image);
    b->image.reset();
    return image;
}

void host_pages_in_use(const void *p, size_t bytes, std::vector<uint8_t> *out)
{
    const size_t windows = (bytes + HOST_PAGE - 1) / HOST_PAGE;
    out->assign(windows, 1);
    if (!bytes)
        return;
    // The kernel's pages that the range touches (it need not start on one).
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uint64_t first = start / HOST_PAGE, last = (start + bytes - 1) / HOST_PAGE;
    std::vector<uint8_t> used(size_t(last - first + 1), 1);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // One 64-bit entry per page: bit 63 present, bit 62 swapped out.
    constexpr uint64_t PRESENT = uint64_t(1) << 63, SWAPPED = uint64_t(1) << 62;
    std::vector<uint64_t> entries(std::min<size_t>(used.size(), 8192));
    bool complete = true;
    for (size_t done = 0; done < used.size();) {
        const size_t n = std::min(entries.size(), used.size() - done);
        const ssize_t got = pread(fd, entries.data(), n * sizeof(uint64_t), off_t((first + done) * sizeof(uint64_t)));
        if (got != ssize_t(n * sizeof(uint64_t))) {
            complete = false; // the rest counts as used
            break;
        }
        for (size_t i = 0; i < n; i++)
            used[done + i] = (entries[i] & (PRESENT | SWAPPED)) ? 1 : 0;
        done += n;
    }
    close(fd);
    if (!complete)
        return;
    // Window w of the range is in use when any page under it is.
    for (size_t w = 0; w < windows; w++) {
        const uint64_t lo = (start + w * HOST_PAGE) / HOST_PAGE - first;
        const uint64_t hi = (start + std::min(bytes, (w + 1) * HOST_PAGE) - 1) / HOST_PAGE - first;
        uint8_t any = 0;
        for (uint64_t k = lo; k <= hi; k++)
            any |= used[size_t(k)];
        (*out)[w] = any;
    }
}

void page_image_load(page_buffer<uint8_t> *out, const uint8_t *bytes, size_t length, size_t total)
{
    length = std::min(length, total);
    page_image_builder b;
    if (page_image_begin(&b, total)) {
        page_image_append(&b, bytes, length);
        if (std::shared_ptr<const page_image> image = page_image_finish(&b)) {
            out->view(image, total);
            return;
        }
    }
    out->resize_zeroed(total);
    std::memset(out->data(), 0xFF, total);
    if (length)
        std::memcpy(out->data(), bytes, length);
}
