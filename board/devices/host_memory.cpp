#include "board/devices/host_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

// Images are laid out in stretches of this many bytes: each is all 0xFF
// (shared pages), all zero (plain zero pages) or held in the image's memory file.
constexpr size_t STRETCH = 64 * 1024;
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

bool page_image_begin(page_image_builder *b, size_t bytes)
{
    b->image.reset();
    b->chunk.clear();
    b->written = 0;
    auto image = std::make_shared<page_image>();
    image->bytes = bytes;
    image->data_fd = memfd_create("nb7k-image", MFD_CLOEXEC);
    image->fill_fd = memfd_create("nb7k-erased", MFD_CLOEXEC);
    if (image->data_fd < 0 || image->fill_fd < 0)
        return false;
    const size_t stretches = (bytes + STRETCH - 1) / STRETCH;
    if (ftruncate(image->data_fd, off_t(stretches * STRETCH)) != 0)
        return false;
    const std::vector<uint8_t> ff(FILL_SPAN, 0xFF);
    if (!write_all(image->fill_fd, ff.data(), ff.size(), 0))
        return false;
    image->kind.assign(stretches, STRETCH_ERASED);
    b->chunk.reserve(STRETCH);
    b->image = std::move(image);
    return true;
}

namespace {

// Files the stretch in b->chunk (padded with 0xFF) as stretch `index`.
bool put_stretch(page_image_builder *b, size_t index)
{
    std::vector<uint8_t> &c = b->chunk;
    c.resize(STRETCH, 0xFF);
    uint8_t &kind = b->image->kind[index];
    if (std::all_of(c.begin(), c.end(), [](uint8_t v) { return v == 0xFF; }))
        kind = STRETCH_ERASED;
    else if (std::all_of(c.begin(), c.end(), [](uint8_t v) { return v == 0; }))
        kind = STRETCH_ZERO;
    else
        kind = STRETCH_DATA;
    const bool ok = kind != STRETCH_DATA || write_all(b->image->data_fd, c.data(), STRETCH, off_t(index * STRETCH));
    c.clear();
    return ok;
}

} // namespace

void page_image_append(page_image_builder *b, const uint8_t *data, size_t n)
{
    if (!b->image)
        return;
    const size_t room = b->image->bytes - std::min(b->image->bytes, b->written);
    n = std::min(n, room);
    while (n) {
        const size_t take = std::min(n, STRETCH - b->chunk.size());
        b->chunk.insert(b->chunk.end(), data, data + take);
        data += take;
        n -= take;
        b->written += take;
        if (b->chunk.size() == STRETCH && !put_stretch(b, (b->written - 1) / STRETCH)) {
            b->image.reset();
            return;
        }
    }
}

std::shared_ptr<const page_image> page_image_finish(page_image_builder *b)
{
    if (!b->image)
        return nullptr;
    if (!b->chunk.empty() && !put_stretch(b, (b->written - 1) / STRETCH))
        return nullptr;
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
