// Steam_Overlay: overlay, persona name, screenshots and user queries of the Steam binding.
#include "Steam/Steam_Overlay.h"

#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Steam/Steam_Main.h"

#include <iterator>

namespace
{
class CSteamFriendsCallbacks : public SteamAllocated
{
  public:
    // Creating the object registers the callback and deleting it unregisters it, through
    // m_callback. It must therefore be created after the API is live and deleted before the
    // library goes.
    CSteamFriendsCallbacks() : m_callback(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}
    void OnOverlayActivated(GameOverlayActivated_t* param)
    {
        m_active = param->active != 0;
        OutputConsole->Output(m_active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }

    bool m_active = false;
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_callback;
};

class ScreenshotCallbacks : public SteamAllocated
{
  public:
    ScreenshotCallbacks() : m_callback(this, &ScreenshotCallbacks::OnScreenshotRequested) {}
    // A flag, not a count: several requests between two polls are reported as one.
    void OnScreenshotRequested(ScreenshotRequested_t*) { m_requested = true; }

    bool m_requested = false;
    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_callback;
};

// Null outside the span from Init to Shutdown; the queries below test for that and answer 0.
CSteamFriendsCallbacks* g_overlay = nullptr;
ScreenshotCallbacks* g_screenshots = nullptr;

const char* const kOverlayPages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                     "Achievements"};
} // namespace

void SteamOverlay_Init()
{
    g_overlay = new CSteamFriendsCallbacks();
}

void SteamOverlay_Shutdown()
{
    delete g_overlay;
    g_overlay = nullptr;
}

void SteamScreenshots_Init()
{
    g_screenshots = new ScreenshotCallbacks();
    // Steam leaves taking the picture to the game and reports requests instead.
    if (ISteamScreenshots* screenshots = SteamApi_Screenshots()) screenshots->HookScreenshots(true);
}

void SteamScreenshots_Shutdown()
{
    delete g_screenshots;
    g_screenshots = nullptr;
}

double SteamOverlay_Activate(int32_t page)
{
    ISteamFriends* friends = SteamApi_Friends();
    // The index must be inside the table: 5 opens "Achievements", while -1 and 6 return 0 without
    // calling Steam.
    if (!friends || page < 0 || page >= static_cast<int32_t>(std::size(kOverlayPages))) return 0;
    friends->ActivateGameOverlay(kOverlayPages[page]);
    return 1;
}

double SteamOverlay_IsEnabled()
{
    ISteamUtils* utils = SteamApi_Utils();
    return utils && utils->IsOverlayEnabled() ? 1 : 0;
}

// Answers from the state left by the last activation callback, so it changes no sooner than the
// tick that delivers one.
double SteamOverlay_IsActivated()
{
    return g_overlay && g_overlay->m_active ? 1 : 0;
}

char* Steam_GetPersonaName()
{
    ISteamFriends* friends = SteamApi_Friends();
    const char* name = friends ? friends->GetPersonaName() : "Unknown";
    // The copy detaches the result from Steam's own string; a null name becomes an empty one.
    return String_Duplicate(name ? name : "");
}

double SteamScreenshots_IsRequested()
{
    if (!g_screenshots || !g_screenshots->m_requested) return 0;
    // Cleared on reading, so a second poll in a row gives 0 until another request arrives.
    g_screenshots->m_requested = false;
    return 1;
}

double SteamScreenshots_Send(const char* file, int32_t width, int32_t height)
{
    char path[1024];
    if (!Steam_MapLocalFile(path, sizeof path, file))
    {
        OutputConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    ISteamScreenshots* screenshots = SteamApi_Screenshots();
    // A double holds every unsigned 32-bit handle exactly. Without the interface the result is 0,
    // distinct from the -1 of a missing file.
    return screenshots ? screenshots->AddScreenshotToLibrary(path, nullptr, width, height) : 0;
}

double SteamUser_IsLoggedOn()
{
    return SteamApi_LoggedOn() ? 1 : 0;
}

uint64_t SteamUser_GetSteamId()
{
    return SteamApi_SteamId();
}

double SteamUser_GetAccountId()
{
    // The account number is the low 32 bits of the id: 0x0110000100000005 gives 5.
    return static_cast<uint32_t>(SteamApi_SteamId());
}

double Steam_GetAppId()
{
    return SteamApi_AppId();
}
