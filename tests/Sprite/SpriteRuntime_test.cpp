// Sprites made while the game runs, on the OpenGL device: strips cut from image files, failed
// adds and replaces, copies of sprites that draw from texture pages, merges, alpha from another
// sprite, frames added from captured bitmaps, and images that arrive from a loopback HTTP server.
#include "Linux/GLTestDevice.h"
#include "Support/FileTestRoot.h"

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Function/Function_DS.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Run/Run_Global.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Vector.h"
#include "Support/DS_Map.h"
#include "SpriteRuntimeSupport.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

using ::testing::HasSubstr;

namespace
{
class SpriteRuntime : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        GR_SetTextureInterpolation(false);
        g_Transform.noCull = false;
        Console_SetLogFile(true, log.c_str());
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        Sprite_Clear();
    }
    void TearDown() override
    {
        Sprite_Clear();
        Async_Clear();
        Console_SetLogFile(true, nullptr);
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        if (g_GRDevice) GLTest_End();
        FileTestRoot::TearDown();
    }
    static std::string TakeError()
    {
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        RoomChangeState = -1;
        return report;
    }
};

// 96 x 32, columns in bands of 32: red, green, blue.
uint32_t Bands(int x, int)
{
    return x < 32 ? 0xFFFF0000u : x < 64 ? 0xFF00FF00u : 0xFF0000FFu;
}
} // namespace

TEST_F(SpriteRuntime, StripsAreCutIntoFramesAndLeftoverColumnsDropped)
{
    WritePng(save + "/strip.png", 96, 32, Bands);
    struct Case
    {
        int32_t imageCount, frames, width;
    } cases[] = {{3, 3, 32}, {0, 1, 96}, {-2, 1, 96}, {5, 5, 19}};
    for (const Case& c : cases)
    {
        const int32_t index = Sprite_Add("strip.png", c.imageCount, false, false, false, true, 4, 5);
        ASSERT_GE(index, 0) << c.imageCount;
        const CSprite* s = Sprite_Data(index);
        EXPECT_EQ(s->frameCount, c.frames) << c.imageCount;
        EXPECT_EQ(s->width, c.width) << c.imageCount;
        EXPECT_EQ(s->height, 32);
        EXPECT_EQ(s->xOrigin, 4);
        EXPECT_EQ(s->yOrigin, 5);
        EXPECT_TRUE(s->preload);
        EXPECT_STREQ(Sprite_GetName(index), ("__newsprite" + std::to_string(index)).c_str());
        // Each frame holds its own columns of the strip.
        for (int32_t f = 0; f < s->frameCount; ++f)
            for (int x : {0, c.width - 1})
                EXPECT_EQ(s->GetBitmap(f)->GetPixels()[x], Bands(f * c.width + x, 0)) << c.imageCount << " " << f;
    }
    // Frames draw from their own pages: frame 1 of the 3-frame sprite is green.
    Sprite_Data(0)->SpriteDrawSimple(1, 10, 10);
    EXPECT_EQ(GLTest_Pixel(10 - 4 + 16, 10 - 5 + 16) & 0xFFFFFF, 0x00FF00u);
    // More frames than columns cut nothing.
    EXPECT_EQ(Sprite_Add("strip.png", 200, false, false, false, true, 0, 0), -1);
}

TEST_F(SpriteRuntime, FailedAddsLeaveTheTableAndFailedReplacesTheSprite)
{
    WritePng(save + "/a.png", 8, 4, [](int, int) { return 0xFF336699u; });
    WritePng(prog + "/b.png", 2, 2, [](int, int) { return 0x80FFFFFFu; });
    WriteText(save + "/junk.png", "\x89PNG not really");
    WritePng(save + "/image.TBS", 2, 2, [](int, int) { return 0xFF000000u; });

    EXPECT_EQ(Sprite_Add("missing.png", 1, true, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Add(nullptr, 1, true, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Sprite_Add("junk.png", 1, true, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 0) << "an undecodable file drops its slot";
    // A vector sprite file is never read as an image, whatever its bytes.
    EXPECT_EQ(Sprite_Add("image.TBS", 1, true, true, false, true, 0, 0), -1);
    const int32_t a = Sprite_Add("a.png", 1, true, false, false, true, 0, 0);
    EXPECT_EQ(a, 0) << "the next add takes the dropped index";
    EXPECT_EQ(Sprite_Add("b.png", 1, true, false, false, true, 0, 0), 1) << "the program area is read too";

    const CSprite* before = Sprite_Data(a);
    for (const char* name : {"junk.png", "missing.png"})
        EXPECT_FALSE(Sprite_Replace(a, name, 1, true, false, false, true, 0, 0)) << name;
    EXPECT_FALSE(Sprite_Replace(5, "a.png", 1, true, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(a), before);
    EXPECT_EQ(Sprite_Data(a)->width, 8) << "a failed replace leaves the sprite as it was";
    // Replace reads any name as an image.
    EXPECT_TRUE(Sprite_Replace(a, "image.TBS", 1, true, false, false, true, 1, 1));
    EXPECT_EQ(Sprite_Data(a)->width, 2);
    EXPECT_STREQ(Sprite_Data(a)->name, "__newsprite0") << "the replaced sprite keeps its slot's name";
    EXPECT_EQ(Sprite_Data(a)->index, a);

    // Without background removal the alpha is kept; with it the image is made opaque first and
    // the colour of its bottom-left pixel removed (here: all of it).
    EXPECT_EQ(Sprite_Data(1)->GetBitmap(0)->GetPixels()[0], 0x80FFFFFFu);
    const int32_t alpha = Sprite_AddAlpha("b.png", 1, false, true, 0, 0);
    ASSERT_EQ(alpha, 2);
    EXPECT_EQ(Sprite_Data(alpha)->GetBitmap(0)->GetPixels()[0], 0x80FFFFFFu);
    EXPECT_EQ(Sprite_AddAlpha("missing.png", 1, false, true, 0, 0), -1);
    EXPECT_TRUE(Sprite_Replace(1, "b.png", 1, true, true, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(1)->GetBitmap(0)->GetPixels()[0] >> 24, 0u);
    EXPECT_TRUE(Sprite_ReplaceAlpha(1, "b.png", 1, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(1)->GetBitmap(0)->GetPixels()[0], 0x80FFFFFFu);

    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_FALSE(Sprite_Delete(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_AddEmpty(), 3) << "a deleted slot is never reused";
}

TEST_F(SpriteRuntime, CopiesOfPageSpritesGetFramesOfTheirOwnThatMergeAndSave)
{
    GamePageSprite page(2); // frames: red, then green on a clear border
    const int32_t source = Sprite_Append(page.sprite);
    page.sprite = nullptr;
    const int32_t copy = Sprite_Duplicate(source);
    ASSERT_EQ(copy, 1);
    CSprite* c = Sprite_Data(copy);
    ASSERT_EQ(c->bitmapCount, 2);
    EXPECT_FALSE(c->DrawsFromGameData());
    EXPECT_FALSE(c->hasMasks) << "masks wait until something asks for them";
    EXPECT_EQ(c->GetBitmap(1)->GetPixels()[0], 0u) << "the clear border of the trimmed entry";
    EXPECT_EQ(c->GetBitmap(1)->GetPixels()[1 * 4 + 1], 0xFF00FF00u);
    EXPECT_EQ(c->GetBitmap(0)->GetPixels()[5], 0xFFFF0000u);

    // Merging needs bitmaps on both sides.
    Sprite_Data(copy)->Merge(*Sprite_Data(source));
    EXPECT_THAT(TakeError(), HasSubstr("sprite_merge() requires the source sprite to have been duplicated"));
    Sprite_Data(source)->Merge(*Sprite_Data(copy));
    EXPECT_THAT(TakeError(), HasSubstr("sprite_merge() requires the destination sprite to have been duplicated"));
    Sprite_Data(copy)->SetAlphaFromSprite(*Sprite_Data(source));
    EXPECT_THAT(TakeError(),
                HasSubstr("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"));

    // Frames that cannot be read back leave a copy that still draws from the pages, without
    // bitmaps, so merging into it is refused.
    GamePageSprite lost(2);
    lost.entries[1].page = 999;
    const int32_t broken = Sprite_Append(lost.sprite);
    lost.sprite = nullptr;
    const int32_t brokenCopy = Sprite_Duplicate(broken);
    EXPECT_EQ(Sprite_Data(brokenCopy)->bitmapCount, 0);
    EXPECT_TRUE(Sprite_Data(brokenCopy)->DrawsFromGameData());
    Sprite_Data(brokenCopy)->Merge(*Sprite_Data(copy));
    EXPECT_THAT(TakeError(), HasSubstr("requires the destination sprite to have been duplicated"));
    EXPECT_EQ(Sprite_Data(brokenCopy)->frameCount, 2);

    // A 2 x 2 frame merged into the 4 x 4 copy is scaled to it; merging with itself doubles.
    WritePng(save + "/small.png", 2, 2, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFFFFFFu; });
    const int32_t small = Sprite_Add("small.png", 1, false, false, false, true, 0, 0);
    ASSERT_GE(small, 0);
    Sprite_Data(copy)->Merge(*Sprite_Data(small));
    ASSERT_EQ(c->frameCount, 3);
    EXPECT_EQ(c->GetBitmap(2)->GetWidth(), 4);
    EXPECT_EQ(c->GetBitmap(2)->GetPixels()[1], 0xFFFFFFFFu);
    EXPECT_EQ(c->GetBitmap(2)->GetPixels()[2], 0xFF0000FFu);
    Sprite_Data(copy)->Merge(*Sprite_Data(copy));
    EXPECT_EQ(c->frameCount, 6);
    EXPECT_EQ(c->GetBitmap(5)->GetPixels()[3], 0xFF0000FFu);
    c->SpriteDrawSimple(5, 20, 20);
    EXPECT_EQ(GLTest_Pixel(23, 20) & 0xFFFFFF, 0x0000FFu) << "merged frames get pages of their own";
}

TEST_F(SpriteRuntime, AlphaFromAnotherSpriteTakesTheMeanOfItsColours)
{
    // The mask's frames: grey (mean 0x30), then (0x90, 0x30, 0x00) with mean 0x40. The target's
    // alpha becomes the smaller of its own and the mean; its third frame wraps to mask frame 0.
    WritePng(save + "/white.png", 6, 2, [](int, int) { return 0xFFFFFFFFu; });
    WritePng(save + "/mask.png", 4, 2, [](int x, int) { return x < 2 ? 0xFF303030u : 0xFF903000u; });
    const int32_t target = Sprite_Add("white.png", 3, false, false, false, true, 0, 0);
    const int32_t mask = Sprite_Add("mask.png", 2, false, false, false, true, 0, 0);
    Sprite_Data(target)->SetAlphaFromSprite(*Sprite_Data(mask));
    CSprite* s = Sprite_Data(target);
    EXPECT_EQ(s->GetBitmap(0)->GetPixels()[0], 0x30FFFFFFu);
    EXPECT_EQ(s->GetBitmap(1)->GetPixels()[3], 0x40FFFFFFu);
    EXPECT_EQ(s->GetBitmap(2)->GetPixels()[0], 0x30FFFFFFu) << "mask frames wrap around";
    // Twice: the smaller alpha stays.
    Sprite_Data(target)->SetAlphaFromSprite(*Sprite_Data(mask));
    EXPECT_EQ(s->GetBitmap(1)->GetPixels()[0], 0x40FFFFFFu);
    // Drawn over black, the frame shows its new alpha.
    s->SpriteDrawSimple(0, 0, 0);
    EXPECT_NEAR(double(GLTest_Pixel(0, 0) & 0xFF), 0x30, 2);
}

TEST_F(SpriteRuntime, CapturedBitmapsMakeAndExtendSprites)
{
    GLTest_FillRect(0, 0, 7, 7, 0xFFFF0000u);
    GLTest_FillRect(8, 0, 15, 7, 0xFF00FF00u);
    int w = 16, h = 8;
    uint32_t* px = GR_CaptureScreen(0, 0, &w, &h);
    ASSERT_NE(px, nullptr);
    TBitmap* bitmap = BitmapFromPixels(px, w, h);
    MemoryManager_Free(px);

    CSprite s;
    s.CreateFromBitmap(bitmap, true, false, false, true, 3, 4, false);
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.xOrigin, 3);
    EXPECT_EQ(s.GetBitmap(0)->GetPixels()[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s.GetBitmap(0)->GetPixels()[9] & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(ReadText(log).find("Init Texture\nInit local TPE\nCompute Bounding Box\nCreate Mask\n"),
              std::string::npos);

    // A second frame of another size is scaled to the sprite's.
    std::vector<uint32_t> blue(4 * 2, 0xFF0000FFu);
    TBitmap* small = BitmapFromPixels(blue.data(), 4, 2);
    EXPECT_TRUE(s.AddFrameFromBitmap(small, false, false, true));
    EXPECT_EQ(s.frameCount, 2);
    EXPECT_EQ(s.GetBitmap(1)->GetWidth(), 16);
    EXPECT_EQ(s.GetBitmap(1)->GetPixels()[15], 0xFF0000FFu);

    // A sprite drawing from texture pages reads its frames back before it grows.
    GamePageSprite page(1);
    EXPECT_TRUE(page.sprite->AddFrameFromBitmap(small, false, false, true));
    EXPECT_FALSE(page.sprite->DrawsFromGameData());
    ASSERT_EQ(page.sprite->bitmapCount, 2);
    EXPECT_EQ(page.sprite->GetBitmap(0)->GetPixels()[5], 0xFFFF0000u);
    EXPECT_EQ(page.sprite->GetBitmap(1)->GetPixels()[0], 0xFF0000FFu);
    delete small;
    delete bitmap;
}

namespace
{
// python3 -m http.server over a folder on a free loopback port.
class FolderServer
{
  public:
    bool Start(const std::string& folder)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n))
            return close(fd), false;
        port = ntohs(a.sin_port);
        close(fd);
        pid = fork();
        if (pid == 0)
        {
            const std::string p = std::to_string(port);
            (void)!freopen("/dev/null", "w", stdout);
            (void)!freopen("/dev/null", "w", stderr);
            execlp("python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", "--directory",
                   folder.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 1000; ++i) // until it accepts connections
        {
            int c = socket(AF_INET, SOCK_STREAM, 0);
            a.sin_port = htons(uint16_t(port));
            const bool up = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(c);
            if (up) return true;
            usleep(10000);
        }
        return false;
    }
    ~FolderServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int port = 0;

  private:
    pid_t pid = -1;
};

// Reaps until the newest request finished, then delivers it as the asynchronous stage does and
// returns its map's real values (and "filename").
std::map<std::string, std::string> Deliver()
{
    std::map<std::string, std::string> out;
    HTTP_REQ_CONTEXT* record = Async_ListHead();
    EXPECT_NE(record, nullptr);
    if (!record) return out;
    for (int i = 0; i < 3000 && record->status != ASYNC_STATUS_FINISHED; ++i)
    {
        HTTP_ReapThreads();
        usleep(5000);
    }
    int32_t map = -1;
    out["subtype"] = std::to_string(record->onComplete(record, record->userData, &map));
    if (CDS_Map* m = DsMap_GetById(map))
        for (DsMapNode* node = m->FirstNode(); node; node = m->NextNode(node))
            out[node->entry.key.str] = node->entry.value.Kind() == VALUE_STRING
                                           ? std::string(node->entry.value.str)
                                           : std::to_string(int(node->entry.value.real));
    DsMap_Destroy(map);
    if (record->onFree) record->onFree(record);
    Async_RemoveRequest(record);
    return out;
}
} // namespace

TEST_F(SpriteRuntime, UrlSpritesGetTheirFramesWhenTheImageArrives)
{
    WritePng(save + "/strip.png", 96, 32, Bands);
    WriteText(save + "/junk.png", "\x89PNG broken");
    FolderServer server;
    ASSERT_TRUE(server.Start(save));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";

    const int32_t index = Sprite_Add((base + "strip.png").c_str(), 3, false, false, false, true, 0, 0);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Sprite_Data(index)->frameCount, 0) << "no frames until the image has arrived";
    std::map<std::string, std::string> event = Deliver();
    EXPECT_EQ(event["subtype"], "60");
    EXPECT_EQ(event["filename"], base + "strip.png");
    EXPECT_EQ(event["id"], "0");
    EXPECT_EQ(event["http_status"], "200");
    EXPECT_EQ(event["status"], "0");
    ASSERT_EQ(Sprite_Data(index)->frameCount, 3);
    EXPECT_EQ(Sprite_Data(index)->GetBitmap(2)->GetPixels()[0], 0xFF0000FFu);
    EXPECT_STREQ(Sprite_Data(index)->name, "__newsprite0");

    // Data that does not decode: the event still comes, and a replaced sprite keeps its frames.
    EXPECT_FALSE(Sprite_Replace(index, (base + "junk.png").c_str(), 1, false, false, false, true, 0, 0));
    event = Deliver();
    EXPECT_EQ(event["status"], "0");
    EXPECT_EQ(Sprite_Data(index)->frameCount, 3);
    EXPECT_NE(ReadText(log).find("Failed to decode data in Sprite_Add " + base + "junk.png"), std::string::npos);

    // A missing file: no decoding, the server's status.
    const int32_t missing = Sprite_Add((base + "none.png").c_str(), 1, false, false, false, true, 0, 0);
    event = Deliver();
    EXPECT_EQ(event["http_status"], "404");
    EXPECT_EQ(Sprite_Data(missing)->frameCount, 0);
}

TEST_F(SpriteRuntime, VectorFilesAreChosenByExtensionOnlyWhenAdding)
{
    VectorDataDesc d;
    d.right = d.bottom = 8;
    d.frames = {VectorFrameDesc{}};
    ASSERT_TRUE(Sprite_SaveVectorFile("shape.TBS", d));
    const int32_t index = Sprite_Add("shape.TBS", 1, false, false, false, true, 3, 4);
    ASSERT_EQ(index, 0) << "capitals count";
    EXPECT_EQ(Sprite_Data(index)->kind, 1);
    EXPECT_EQ(Sprite_Data(index)->xOrigin, 3);
    EXPECT_STREQ(Sprite_Data(index)->name, "__newsprite0");
    // Replace reads it as an image, which it is not; the vector sprite stays.
    EXPECT_FALSE(Sprite_Replace(index, "shape.TBS", 1, false, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(index)->kind, 1);
}
