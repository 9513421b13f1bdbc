// Large buffers of the machine in memory the kernel hands out page by page on
// first use. Main RAM, cache RAM, the rewind baselines and the recompiler's
// tables start as zero pages that cost nothing until touched, and are cleared
// by handing their pages back rather than by writing zeros. The NAND image is
// kept as a page image: its erased (all-0xFF) stretches share a few pages, and
// the pristine copy of a ROM set and the flash's working copy share every page
// until the game writes one (a private mapping: the writer gets its own copy
// of that page). Erased and zero stretches of an image take no memory at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

struct page_image;

// One mapping of a page-aligned length, followed by a page that faults on access.
struct page_region {
    uint8_t *base = nullptr;
    size_t bytes = 0;                        // what the owner asked for
    size_t mapped = 0;                       // rounded up to whole pages
    std::shared_ptr<const page_image> image; // the pages it shares, or null (zero pages)
};

// Zero pages of at least `bytes`; false when the address space is exhausted.
bool page_region_alloc(page_region *r, size_t bytes);
// The same for memory that its owner writes whole at once: in 2 MiB pages
// where the kernel offers them, so that filling it takes one fault per 2 MiB
// rather than one per 4 KiB.
bool page_region_alloc_dense(page_region *r, size_t bytes);
void page_region_free(page_region *r);
// Every byte zero again, the pages handed back to the kernel.
void page_region_zero(page_region *r);
// A private view of an image: reads show the image, writes stay in the view.
bool page_region_view(page_region *r, const std::shared_ptr<const page_image> &image);

// Builds a page image from bytes given in order: stretches of 0xFF share one
// set of pages, stretches of zeros are left to the kernel's zero pages, the
// rest lives in a memory file that views map privately. With take_crc the
// builder keeps the CRC-32 of the bytes appended so far; erased and zero
// stretches add to it without a pass over their bytes.
struct page_image_builder {
    std::shared_ptr<page_image> image;
    std::vector<uint8_t> chunk; // the stretch being filled
    size_t written = 0;         // bytes appended so far
    bool take_crc = false;
    uint32_t crc = 0;
};
bool page_image_begin(page_image_builder *b, size_t bytes);
// Appends the next bytes; nothing past the image's length is kept.
void page_image_append(page_image_builder *b, const uint8_t *data, size_t n);
// Appends n zero bytes (a hole in a file): whole stretches cost nothing.
void page_image_append_zeros(page_image_builder *b, size_t n);
// The rest of the image reads 0xFF; null when the image could not be made.
std::shared_ptr<const page_image> page_image_finish(page_image_builder *b);

// Per 4 KiB window of [p, p + bytes) (window w starts at p + w * 4096; p
// need not be page-aligned): 1 when a page under it may hold something other
// than zero (it is in memory or swapped out), 0 when every page under it was
// never touched and so reads as zero. Without the kernel's page map every
// window counts as used.
constexpr size_t HOST_PAGE = 4096;
void host_pages_in_use(const void *p, size_t bytes, std::vector<uint8_t> *out);

// An array of T in a page region: a std::vector-like front for the buffers
// above. Copies are deep (views included: a copy is plain memory).
template <typename T> class page_buffer {
  public:
    page_buffer() = default;
    ~page_buffer() { page_region_free(&r_); }
    page_buffer(const page_buffer &o) { copy_from(o.data(), o.size()); }
    page_buffer(page_buffer &&o) noexcept : r_(o.r_), n_(o.n_)
    {
        o.r_ = page_region{};
        o.n_ = 0;
    }
    page_buffer &operator=(const page_buffer &o)
    {
        if (this != &o)
            copy_from(o.data(), o.size());
        return *this;
    }
    page_buffer &operator=(page_buffer &&o) noexcept
    {
        if (this != &o) {
            page_region_free(&r_);
            r_ = o.r_;
            n_ = o.n_;
            o.r_ = page_region{};
            o.n_ = 0;
        }
        return *this;
    }
    // Same length: the contents are copied in place (the buffer keeps its address).
    page_buffer &operator=(const std::vector<T> &v)
    {
        copy_from(v.data(), v.size());
        return *this;
    }
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
    friend bool operator==(const page_buffer &a, const std::vector<T> &b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
    }

    T *data() { return reinterpret_cast<T *>(r_.base); }
    const T *data() const { return reinterpret_cast<const T *>(r_.base); }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &front() { return data()[0]; }
    T &back() { return data()[n_ - 1]; }
    const T &front() const { return data()[0]; }
    const T &back() const { return data()[n_ - 1]; }
    T *begin() { return data(); }
    T *end() { return data() + n_; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + n_; }

    // n zero elements (the old contents are not kept).
    void resize_zeroed(size_t n)
    {
        page_region_free(&r_);
        n_ = 0;
        if (n && !page_region_alloc(&r_, n * sizeof(T)))
            throw std::bad_alloc();
        n_ = n;
    }
    // n copies of v (zero pages when v is zero), as std::vector's assign.
    void assign(size_t n, const T &v)
    {
        resize_zeroed(n);
        if (v != T{})
            std::fill(begin(), end(), v);
    }
    // n zero elements in memory about to be written whole (see page_region_alloc_dense).
    void resize_dense(size_t n)
    {
        page_region_free(&r_);
        n_ = 0;
        if (n && !page_region_alloc_dense(&r_, n * sizeof(T)))
            throw std::bad_alloc();
        n_ = n;
    }
    void clear()
    {
        page_region_free(&r_);
        n_ = 0;
    }
    // All elements zero, without writing them.
    void zero() { page_region_zero(&r_); }
    // A private view of an image of bytes (T is a byte type).
    void view(const std::shared_ptr<const page_image> &image, size_t n)
    {
        page_region_free(&r_);
        n_ = 0;
        if (!page_region_view(&r_, image))
            throw std::bad_alloc();
        n_ = n;
    }
    // A view of the same image as o, or a copy when o is plain memory.
    void view_of(const page_buffer &o)
    {
        if (o.r_.image)
            view(o.r_.image, o.n_);
        else
            copy_from(o.data(), o.size());
    }

  private:
    void copy_from(const T *src, size_t n)
    {
        if (n != n_ || r_.image)
            resize_zeroed(n);
        if (n)
            std::memmove(data(), src, n * sizeof(T));
    }
    page_region r_;
    size_t n_ = 0;
};

// `length` bytes into *out as an image of `total` bytes whose rest reads 0xFF:
// shared pages where the kernel allows it, plain memory otherwise.
void page_image_load(page_buffer<uint8_t> *out, const uint8_t *bytes, size_t length, size_t total);
