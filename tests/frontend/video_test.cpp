// Picture output: the brightness/gamma table, the 16-bit expansion, the
// upload, where the picture lands (aspect, rotation, integer and fitted
// scaling), dimming, scanlines, the three phosphor masks and the window size,
// drawn by SDL's software renderer into a surface and probed pixel by pixel.
// With VTQ_PICTURE_DIR set, the drawn outputs are also written there as PNGs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "frontend/fe_video.h"
#include "tests/frontend/support.h"

namespace {

constexpr int W = 320, H = 240;

uint8_t red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t blue(uint32_t p) { return uint8_t(p); }

// A renderer drawing into a 32-bit surface of the output's size, with the
// picture state of a 320 x 240, 4:3 game.
struct Picture : ::testing::Test {
    SDL_Surface *surface = nullptr;
    std::vector<uint32_t> frame32, frame_out;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::memset(&fe_app, 0, sizeof fe_app);
        fe_adapter &a = fe_app.adapter_copy;
        a.width = W;
        a.height = H;
        a.aspect = 4.0 / 3.0;
        fe_app.adapter = &fe_app.adapter_copy;
        fe_app.settings.brightness = 100;
        fe_app.settings.gamma = 100;
        fe_app.settings.window_scale = 3;
        fe_app.settings.mask_strength = 100;
        fe_app.lut_dirty = 1;
        frame32.assign(W * H, 0);
        frame_out.assign(W * H, 0);
        fe_app.frame32 = frame32.data();
        fe_app.frame_out = frame_out.data();
        output(1280, 720);
    }

    void TearDown() override
    {
        fe_video_free();
        if (fe_app.renderer)
            SDL_DestroyRenderer(fe_app.renderer);
        if (surface)
            SDL_FreeSurface(surface);
        std::memset(&fe_app, 0, sizeof fe_app);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A fresh renderer and frame texture for an output of w x h.
    void output(int w, int h)
    {
        fe_video_free();
        if (fe_app.renderer)
            SDL_DestroyRenderer(fe_app.renderer);
        if (surface)
            SDL_FreeSurface(surface);
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        fe_app.renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(fe_app.renderer, nullptr) << SDL_GetError();
        fe_app.frame_texture =
            SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
        ASSERT_NE(fe_app.frame_texture, nullptr) << SDL_GetError();
    }

    // Four quadrants: red top left, green top right, blue bottom left,
    // white bottom right.
    void quadrants()
    {
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool right = x >= W / 2, bottom = y >= H / 2;
                frame32[size_t(y) * W + size_t(x)] =
                    bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
            }
    }

    // Colour bars over the top half, a grey ramp and a ring below: something
    // to look at with the overlays.
    void test_card()
    {
        const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x202020};
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint32_t p;
                if (y < H / 2) {
                    p = bars[x * 8 / W];
                } else {
                    const uint32_t v = uint32_t(x * 255 / (W - 1));
                    p = v << 16 | v << 8 | v;
                    const int dx = x - W * 3 / 4, dy = y - H * 3 / 4, r2 = dx * dx + dy * dy;
                    if (r2 < 40 * 40 && r2 > 30 * 30)
                        p = 0xFF8020;
                }
                if (x < 12 && y < 12)
                    p = 0xFF0000; // a mark at the top left shows the rotation
                frame32[size_t(y) * W + size_t(x)] = p;
            }
    }

    void draw(int dim = 0)
    {
        SDL_SetRenderDrawColor(fe_app.renderer, 0, 0, 0, 255);
        SDL_RenderClear(fe_app.renderer);
        fe_video_upload();
        fe_draw_picture(surface->w, surface->h, dim);
        SDL_RenderPresent(fe_app.renderer);
    }

    uint32_t at(int x, int y) const
    {
        return static_cast<const uint32_t *>(surface->pixels)[size_t(y) * size_t(surface->pitch / 4) + size_t(x)] &
               0xFFFFFF;
    }

    // The whole output, and when zoom_w > 0 also a zoomed piece of it from
    // (zoom_x, zoom_y), 8 times larger, to see the overlays' pixels.
    void save(const char *name, int zoom_x = 0, int zoom_y = 0, int zoom_w = 0, int zoom_h = 0) const
    {
        const char *dir = std::getenv("VTQ_PICTURE_DIR");
        if (!dir || !dir[0])
            return;
        std::vector<uint32_t> pixels(size_t(surface->w) * size_t(surface->h));
        for (int y = 0; y < surface->h; y++)
            for (int x = 0; x < surface->w; x++)
                pixels[size_t(y) * size_t(surface->w) + size_t(x)] = at(x, y);
        EXPECT_TRUE(picture_png_write(std::string(dir) + "/" + name + ".png", pixels.data(), surface->w, surface->h));
        if (zoom_w <= 0)
            return;
        constexpr int Z = 8;
        std::vector<uint32_t> zoomed(size_t(zoom_w * Z) * size_t(zoom_h * Z));
        for (int y = 0; y < zoom_h * Z; y++)
            for (int x = 0; x < zoom_w * Z; x++)
                zoomed[size_t(y) * size_t(zoom_w * Z) + size_t(x)] = at(zoom_x + x / Z, zoom_y + y / Z);
        EXPECT_TRUE(
            picture_png_write(std::string(dir) + "/" + name + "_zoom.png", zoomed.data(), zoom_w * Z, zoom_h * Z));
    }
};

} // namespace

TEST(PictureTable, BrightnessAndGamma)
{
    struct {
        int brightness, gamma;
        int index, value;
    } cases[] = {
        {150, 100, 100, 150}, {150, 100, 170, 255}, // brightness, then saturation
        {150, 100, 255, 255}, {100, 200, 64, 128},  // gamma 2: sqrt(64 / 255) x 255 = 127.75
        {50, 50, 128, 32},                          // 0.5 x (128 / 255)^2 x 255 = 32.1
        {50, 50, 255, 128},                         // 127.5 rounds up
        {100, 50, 0, 0},
    };
    std::memset(&fe_app, 0, sizeof fe_app);
    for (const auto &c : cases) {
        fe_app.settings.brightness = c.brightness;
        fe_app.settings.gamma = c.gamma;
        fe_lut_build();
        EXPECT_EQ(fe_app.lut[c.index], c.value) << c.brightness << " " << c.gamma << " [" << c.index << "]";
    }
    fe_app.settings.brightness = 100;
    fe_app.settings.gamma = 100;
    fe_lut_build();
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(fe_app.lut[i], i) << "brightness 100 and gamma 100 change nothing";
}

TEST(PictureTable, SixteenBitPixelsExpandToEightBitsPerChannel)
{
    const uint16_t in[] = {0x7FFF, 0xFFFF, 0x8000, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x4210};
    const uint32_t want[] = {0xFFFFFF, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x080808, 0x848484};
    uint32_t out[8];
    fe_frame16_to_32(in, out, 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i], want[i]) << std::hex << in[i];
}

TEST(PictureTable, MaskPatterns)
{
    // Strength 100: dark level 85. Each case is (mask, x, y) -> pixel.
    struct {
        int mask, x, y;
        uint32_t pixel;
    } cases[] = {
        {1, 0, 0, 0xFFFF5555}, {1, 1, 0, 0xFF55FF55}, {1, 2, 5, 0xFF5555FF}, {1, 3, 3, 0xFFFF5555},
        {2, 0, 0, 0xFFFF5555}, {2, 0, 2, 0xFF5555FF}, {2, 1, 2, 0xFFFF5555}, // rows 2-3 shift the triads
        {2, 0, 1, 0xFFE54C4C}, {2, 0, 3, 0xFF4C4CE5},                        // odd rows at 9/10
        {3, 0, 0, 0xFFFF5555}, {3, 3, 0, 0xFFFF5555}, {3, 0, 1, 0xFFFF5555}, // row 1: odd triads dark
        {3, 3, 1, 0xFF555555}, {3, 4, 1, 0xFF555555}, {3, 0, 3, 0xFF555555}, // row 3: even triads dark
        {3, 4, 3, 0xFF55FF55}, {3, 6, 5, 0xFFFF5555}, {3, 6, 7, 0xFF555555},
    };
    constexpr int MW = 9, MH = 8;
    uint32_t pixels[MW * MH];
    for (const auto &c : cases) {
        fe_mask_fill(pixels, MW, MH, c.mask, 100);
        EXPECT_EQ(pixels[c.y * MW + c.x], c.pixel) << "mask " << c.mask << " at " << c.x << "," << c.y;
    }
    // Half strength: 255 - (12750 / 100) * 2 / 3 = 171.
    fe_mask_fill(pixels, MW, MH, 1, 50);
    EXPECT_EQ(pixels[0], 0xFFFFABABu);
    // Strength 0 leaves the picture alone whatever the pattern.
    for (int mask = 1; mask <= 3; mask++) {
        fe_mask_fill(pixels, MW, MH, mask, 0);
        for (uint32_t p : pixels)
            ASSERT_EQ(p, 0xFFFFFFFFu) << "mask " << mask;
    }
}

TEST(PictureTable, PlacementByAspectRotationAndScaling)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.adapter_copy.width = W;
    fe_app.adapter_copy.height = H;
    fe_app.adapter = &fe_app.adapter_copy;
    struct {
        const char *what;
        double aspect;
        int aspect_mode, rotation, scale_mode, out_w, out_h;
        SDL_Rect want;
    } cases[] = {
        {"fitted 4:3 in 16:9", 4.0 / 3, 0, 0, 0, 1280, 720, {160, 0, 960, 720}},
        {"fitted, turned 270", 4.0 / 3, 0, 3, 0, 1280, 720, {280, 90, 720, 540}},
        {"fitted, turned 90", 4.0 / 3, 0, 1, 0, 1280, 720, {280, 90, 720, 540}},
        {"fitted, narrow output", 4.0 / 3, 0, 0, 0, 640, 720, {0, 120, 640, 480}},
        {"fitted, wide aspect", 16.0 / 9, 0, 0, 0, 1600, 1200, {0, 150, 1600, 900}},
        {"square pixels", 2.0, 1, 0, 0, 1280, 720, {160, 0, 960, 720}},
        {"integer, 700 lines", 4.0 / 3, 0, 0, 1, 1280, 700, {320, 110, 640, 480}},
        {"integer, 200 lines", 4.0 / 3, 0, 0, 1, 1280, 200, {480, -20, 320, 240}},
        {"integer, limited by width", 4.0 / 3, 0, 0, 1, 700, 1080, {30, 300, 640, 480}},
        {"integer, aspect 1.5", 1.5, 0, 0, 1, 1920, 1080, {240, 60, 1440, 960}},
        {"integer, square pixels", 2.0, 1, 0, 1, 1920, 1080, {320, 60, 1280, 960}},
        {"integer, turned", 4.0 / 3, 0, 1, 1, 1280, 720, {320, 120, 640, 480}},
    };
    for (const auto &c : cases) {
        fe_app.adapter_copy.aspect = c.aspect;
        fe_app.settings.aspect_mode = c.aspect_mode;
        fe_app.settings.rotation = c.rotation;
        fe_app.settings.scale_mode = c.scale_mode;
        SDL_Rect r;
        fe_picture_rect(c.out_w, c.out_h, &r);
        EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
            << c.what << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// OpenGL drivers that rasterise on the CPU are passed over for SDL's own
// software renderer; real GPUs are kept.
TEST(PictureRenderer, CpuRasterisersAreRecognised)
{
    const struct {
        const char *name;
        bool cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fe_gl_renders_on_cpu(c.name), c.cpu) << (c.name ? c.name : "(null)");
}

TEST_F(Picture, UploadMapsThroughTheTableAndSetsAlpha)
{
    fe_app.settings.brightness = 150;
    for (int i = 0; i < W * H; i++)
        frame32[size_t(i)] = 0xAA000000u | uint32_t(i & 0xFF) << 16 | 0x6400 | 0x02; // junk in the top byte
    fe_video_upload();
    EXPECT_EQ(fe_app.lut_dirty, 0);
    EXPECT_EQ(frame_out[100], 0xFF000000u | 150u << 16 | 150u << 8 | 3u);
    EXPECT_EQ(frame_out[200], 0xFFFF9603u); // 200 x 1.5 saturates
    // The table is kept until it is marked again.
    fe_app.settings.brightness = 100;
    fe_video_upload();
    EXPECT_EQ(frame_out[100], 0xFF969603u);
    fe_app.lut_dirty = 1;
    fe_video_upload();
    EXPECT_EQ(frame_out[100], 0xFF646402u);
    // What reached the texture is what was mapped.
    output(W, H);
    draw();
    EXPECT_EQ(at(100, 0), 0x646402u);
    EXPECT_EQ(at(200 % W, 200 / W), 0xC86402u);
}

TEST_F(Picture, RotationTurnsThePictureAboutItsCentre)
{
    quadrants();
    // Where each quadrant's colour lands in the 1280 x 720 output: the
    // picture fits as 960 x 720 upright and as 540 x 720 on its side.
    struct {
        int rotation;
        uint32_t top_left, top_right, bottom_left, bottom_right;
        int left, right; // first and last column of the picture
    } cases[] = {
        {0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 160, 1119},
        {1, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x00FF00, 370, 909}, // a quarter turn clockwise
        {2, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 160, 1119},
        {3, 0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF, 370, 909},
    };
    for (const auto &c : cases) {
        fe_app.settings.rotation = c.rotation;
        draw();
        SCOPED_TRACE(c.rotation);
        EXPECT_EQ(at(c.left + 20, 20), c.top_left);
        EXPECT_EQ(at(c.right - 20, 20), c.top_right);
        EXPECT_EQ(at(c.left + 20, 699), c.bottom_left);
        EXPECT_EQ(at(c.right - 20, 699), c.bottom_right);
        EXPECT_EQ(at(c.left - 1, 360), 0u);
        EXPECT_EQ(at(c.right + 1, 360), 0u);
        EXPECT_NE(at(c.left, 360), 0u);
        EXPECT_NE(at(c.right, 360), 0u);
        const std::string name = "quadrants_rotation" + std::to_string(c.rotation);
        save(name.c_str());
    }
}

// The turned picture is the renderer's own turn of the frame, up to where a
// scaled edge falls; it follows a new frame and a new rotation even when no
// frame was uploaded in between (a paused game under the display menu).
TEST_F(Picture, TurnedPictureIsTheRenderersTurnAndStaysCurrent)
{
    test_card();
    for (int rotation = 1; rotation <= 3; rotation++) {
        fe_app.settings.rotation = rotation;
        draw();
        const std::vector<uint32_t> ours(static_cast<uint32_t *>(surface->pixels),
                                         static_cast<uint32_t *>(surface->pixels) + size_t(1280) * 720);
        SDL_Rect rect;
        fe_picture_rect(1280, 720, &rect);
        SDL_RenderClear(fe_app.renderer);
        SDL_RenderCopyEx(fe_app.renderer, fe_app.frame_texture, nullptr, &rect, rotation * 90.0, nullptr,
                         SDL_FLIP_NONE);
        SDL_RenderPresent(fe_app.renderer);
        size_t differ = 0;
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++) {
                const uint32_t a = ours[size_t(y) * 1280 + size_t(x)], b = at(x, y);
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 1) {
                        differ++;
                        break;
                    }
            }
        EXPECT_LT(differ, size_t(rect.w) * size_t(rect.h) / 100) << "rotation " << rotation;
    }
    // A new frame reaches the turned picture.
    for (auto &p : frame32)
        p = 0x00FF00;
    draw();
    EXPECT_EQ(at(640, 360), 0x00FF00u);
    // A new rotation without a new frame: the mark moves from the bottom
    // left (three quarter turns) to the top right (one).
    test_card();
    draw();
    EXPECT_EQ(at(380, 710), 0xFF0000u);
    fe_app.settings.rotation = 1;
    SDL_RenderClear(fe_app.renderer);
    fe_draw_picture(1280, 720, 0);
    SDL_RenderPresent(fe_app.renderer);
    EXPECT_EQ(at(900, 10), 0xFF0000u);
    EXPECT_NE(at(380, 710), 0xFF0000u);
}

TEST_F(Picture, DimmingUnderMenus)
{
    quadrants();
    draw(1);
    EXPECT_EQ(at(300, 100), 0x5A0000u); // 255 x 90 / 255
    EXPECT_EQ(at(1000, 600), 0x5A5A64u);
    draw(0);
    EXPECT_EQ(at(1000, 600), 0xFFFFFFu);
}

TEST_F(Picture, ScanlinesDarkenTheLowerPartOfEachLine)
{
    for (auto &p : frame32)
        p = 0xFFFFFF;
    fe_app.settings.scale_mode = 1; // three output rows per game line
    for (int strength : {100, 50}) {
        fe_app.settings.scanlines = strength;
        draw();
        SCOPED_TRACE(strength);
        for (int line : {0, 100, 239}) {
            const uint32_t top = at(640, 3 * line), bottom = at(640, 3 * line + 2);
            EXPECT_GT(green(top), green(bottom) + 40) << line;
            EXPECT_EQ(red(bottom), blue(bottom)) << "black drawn over white stays grey";
        }
        if (strength == 100)
            EXPECT_LT(green(at(640, 2)), 60);
        else
            EXPECT_GT(green(at(640, 2)), 100);
    }
    EXPECT_NE(fe_app.mask_texture, nullptr);
    EXPECT_EQ(fe_app.mask_key.mask, 0);
    EXPECT_EQ(fe_app.mask_key.scanlines, 50);
    fe_app.settings.scanlines = 0;
    draw();
    EXPECT_EQ(at(640, 2), 0xFFFFFFu);
}

// The overlay is built ahead, turned like the picture; what it shows must be
// what the renderer gives for a line texture of twice the game's lines
// (clear, then black) stretched with linear filtering and blended at the
// scanline strength, and for the mask drawn turned about the centre.
TEST_F(Picture, OverlayMatchesTheStretchedLineTextureAndTheTurnedMask)
{
    struct {
        int out_w, out_h, scale_mode, rotation, scanlines, mask;
    } cases[] = {
        {1280, 720, 1, 0, 100, 0}, {1280, 720, 0, 0, 50, 0}, {1280, 800, 0, 0, 100, 2}, {1024, 768, 0, 0, 25, 3},
        {1280, 720, 0, 1, 70, 1},  {1280, 720, 0, 3, 0, 3},  {1280, 720, 0, 2, 40, 2},
    };
    for (auto &p : frame32)
        p = 0xFFFFFF;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.out_w << "x" << c.out_h << " scale " << c.scale_mode << " turns "
                                          << c.rotation << " scanlines " << c.scanlines << " mask " << c.mask);
        output(c.out_w, c.out_h);
        fe_app.settings.scale_mode = c.scale_mode;
        fe_app.settings.rotation = c.rotation;
        fe_app.settings.scanlines = c.scanlines;
        fe_app.settings.mask = c.mask;
        fe_app.settings.mask_strength = 80;
        draw();
        const std::vector<uint32_t> ours(static_cast<uint32_t *>(surface->pixels),
                                         static_cast<uint32_t *>(surface->pixels) + size_t(c.out_w) * c.out_h);

        // The same by the renderer: the picture and the overlays turned by it.
        SDL_Renderer *r = fe_app.renderer;
        SDL_Rect rect;
        fe_picture_rect(c.out_w, c.out_h, &rect);
        const double angle = c.rotation * 90.0;
        SDL_RenderClear(r);
        SDL_RenderCopyEx(r, fe_app.frame_texture, nullptr, &rect, angle, nullptr, SDL_FLIP_NONE);
        std::vector<uint32_t> column(2 * H);
        for (int y = 0; y < 2 * H; y++)
            column[size_t(y)] = (y & 1) ? 0xFF000000u : 0u;
        SDL_Texture *lines = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 2 * H);
        SDL_UpdateTexture(lines, nullptr, column.data(), 4);
        SDL_SetTextureBlendMode(lines, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(lines, SDL_ScaleModeLinear);
        SDL_SetTextureAlphaMod(lines, Uint8(c.scanlines * 255 / 100));
        if (c.scanlines)
            SDL_RenderCopyEx(r, lines, nullptr, &rect, angle, nullptr, SDL_FLIP_NONE);
        std::vector<uint32_t> mask(size_t(rect.w) * rect.h);
        fe_mask_fill(mask.data(), rect.w, rect.h, c.mask, 80);
        SDL_Texture *phosphor =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, rect.w, rect.h);
        SDL_UpdateTexture(phosphor, nullptr, mask.data(), rect.w * 4);
        SDL_SetTextureBlendMode(phosphor, SDL_BLENDMODE_MOD);
        if (c.mask)
            SDL_RenderCopyEx(r, phosphor, nullptr, &rect, angle, nullptr, SDL_FLIP_NONE);
        SDL_RenderPresent(r);
        SDL_DestroyTexture(lines);
        SDL_DestroyTexture(phosphor);

        int worst = 0;
        size_t differ = 0;
        for (int y = 0; y < c.out_h; y++)
            for (int x = 0; x < c.out_w; x++) {
                const uint32_t a = ours[size_t(y) * c.out_w + x], b = at(x, y);
                int d = 0;
                for (int shift : {0, 8, 16})
                    d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
                worst = std::max(worst, d);
                differ += d > 0;
            }
        // Rounding of the blends and the filter weights, a few levels at most.
        EXPECT_LE(worst, 4) << differ << " pixels differ";
    }
}

TEST_F(Picture, MaskIsBuiltForTheRectangleAndRebuiltWhenItsKeyChanges)
{
    for (auto &p : frame32)
        p = 0xFFFFFF;
    fe_app.settings.mask = 1;
    draw();
    ASSERT_NE(fe_app.mask_texture, nullptr);
    EXPECT_EQ(fe_app.mask_key.w, 960);
    EXPECT_EQ(fe_app.mask_key.h, 720);
    // Over white the modulated output is the mask itself, from the
    // rectangle's left edge.
    EXPECT_EQ(at(160, 10), 0xFF5555u);
    EXPECT_EQ(at(161, 10), 0x55FF55u);
    EXPECT_EQ(at(162, 10), 0x5555FFu);
    EXPECT_EQ(at(100, 10), 0u);

    fe_app.settings.mask = 3;
    draw();
    EXPECT_EQ(fe_app.mask_key.mask, 3);
    EXPECT_EQ(at(163, 1), 0x555555u) << "slot mask: odd triad on row 1";
    fe_app.settings.mask_strength = 0;
    draw();
    EXPECT_EQ(fe_app.mask_key.strength, 0);
    EXPECT_EQ(at(163, 1), 0xFFFFFFu);

    // A turned picture has a mask for its own rectangle.
    fe_app.settings.rotation = 1;
    draw();
    EXPECT_EQ(fe_app.mask_key.w, 720);
    EXPECT_EQ(fe_app.mask_key.h, 540);
    // Switching the mask off keeps the old texture but draws nothing.
    fe_app.settings.mask = 0;
    fe_app.settings.rotation = 0;
    fe_app.settings.mask_strength = 100;
    draw();
    EXPECT_EQ(at(163, 1), 0xFFFFFFu);
    fe_crt_free();
    EXPECT_EQ(fe_app.mask_texture, nullptr);
    EXPECT_EQ(fe_app.mask_key.w, 0);
}

TEST_F(Picture, OverlaysFollowTheRotation)
{
    // Written for looking at: each mask with scanlines, upright and turned.
    test_card();
    fe_app.settings.scanlines = 60;
    const char *names[] = {"none", "aperture", "shadow", "slot"};
    for (int mask = 0; mask <= 3; mask++)
        for (int rotation : {0, 1}) {
            fe_app.settings.mask = mask;
            fe_app.settings.rotation = rotation;
            draw();
            // The mark at the picture's top left: top left upright, top right
            // after a quarter turn.
            const uint32_t mark = rotation ? at(909 - 10, 10) : at(170, 10);
            EXPECT_GT(red(mark), 0) << names[mask] << " " << rotation;
            EXPECT_EQ(mark & 0xFFFF, 0u) << names[mask] << " " << rotation;
            const std::string name = std::string("card_") + names[mask] + "_rotation" + std::to_string(rotation);
            save(name.c_str(), rotation ? 860 : 170, 340, 60, 40);
        }
    fe_app.settings.mask = 0;
    fe_app.settings.scanlines = 0;
    fe_app.settings.rotation = 0;
    fe_app.settings.scale_mode = 1;
    fe_app.settings.brightness = 130;
    fe_app.settings.gamma = 150;
    fe_app.lut_dirty = 1;
    draw();
    save("card_bright_integer");
}

TEST(PictureWindow, WindowTakesThePictureSize)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.adapter_copy.width = W;
    fe_app.adapter_copy.height = H;
    fe_app.adapter = &fe_app.adapter_copy;
    fe_app.window = SDL_CreateWindow("t", 0, 0, 100, 100, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(fe_app.window, nullptr) << SDL_GetError();
    struct {
        double aspect;
        int scale, rotation, w, h;
    } cases[] = {
        {4.0 / 3, 2, 0, 640, 480}, {4.0 / 3, 3, 1, 720, 960}, {1.6, 1, 0, 384, 240}, {4.0 / 3, 1, 3, 240, 320}};
    for (const auto &c : cases) {
        fe_app.adapter_copy.aspect = c.aspect;
        fe_app.settings.window_scale = c.scale;
        fe_app.settings.rotation = c.rotation;
        fe_window_apply();
        int w = 0, h = 0;
        SDL_GetWindowSize(fe_app.window, &w, &h);
        EXPECT_EQ(w, c.w) << c.scale << " " << c.rotation;
        EXPECT_EQ(h, c.h) << c.scale << " " << c.rotation;
        EXPECT_EQ(SDL_GetWindowFlags(fe_app.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    }
    fe_app.settings.fullscreen = 1;
    fe_window_apply();
    EXPECT_EQ(SDL_GetWindowFlags(fe_app.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    fe_app.settings.fullscreen = 0;
    fe_window_apply();
    EXPECT_EQ(SDL_GetWindowFlags(fe_app.window) & SDL_WINDOW_FULLSCREEN, 0u);
    SDL_DestroyWindow(fe_app.window);
    std::memset(&fe_app, 0, sizeof fe_app);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
