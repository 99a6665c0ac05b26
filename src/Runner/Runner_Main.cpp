// The process: passes, subsystem initialisation, the start sequence, the end of a run, the
// shutdown order and the relaunch. See Runner_Main.h; docs/startup.md describes the order.
#include "Runner/Runner_Main.h"

#include "Background/Background_Startup.h"
#include "Base/Base_Common.h"
#include "Base/Base_Hash.h"
#include "Buffer/Buffer_Vertex.h"
#include "Code/VM_Exec.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Main.h"
#include "Code/Code_Pump.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Debug/Debug_Remote.h"
#include "Debug/Debug_Startup.h"
#include "Font/Font_Startup.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_3DModel.h"
#include "Graphics/Graphics_Startup.h"
#include "IO/IO_Startup.h"
#include "Linux/Platform.h"
#include "Motion/Motion_Startup.h"
#include "Networking/Networking_Startup.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Startup.h"
#include "Option/Option_Main.h"
#include "Option/Option_Startup.h"
#include "Particle/Particle_Startup.h"
#include "Path/Path_Startup.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Flags.h"
#include "Run/Run_Global.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "Sound/Sound_Startup.h"
#include "Sprite/Sprite_Startup.h"
#include "Steam/Steam_Startup.h"
#include "Support/Support_DLL.h"
#include "Support/Support_File.h"
#include "Support/Support_Startup.h"
#include "TimeLine/TimeLine_Startup.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Process-wide pass state. Strings are managed copies; null means "none".
struct RunnerState
{
    char* gameFileName = nullptr;
    char* exitGame = nullptr;      // "-exit" of this pass
    char* nextGame = nullptr;      // recorded by tbg_player_run
    char* newSaveFolder = nullptr; // recorded by tbg_player_run (already checked)
    char* firstGameFile = nullptr; // the return-to game: first game file of the process
    bool running = false;
    // A quit taken by a pump during start-up: starting the game sets running again, so the
    // request is kept here and applied once the start sequence is over.
    bool quitRequested = false;
    bool relaunch = false;
    bool restarted = true; // 1 at process start, cleared at the end of every pass
    bool childGame = false;
    int passCount = 0;
    bool releaseMode = true;
    int64_t startTime = 0;
    // Cached paths.
    char* executablePath = nullptr;
    char* programAreaPath = nullptr;
    char* saveAreaPath = nullptr;
    // The command line of the next pass, as tokens (never text to be parsed again).
    std::vector<std::string> nextTokens;
    TouchRecord touchPending[TOUCH_RECORD_COUNT] = {};
    TouchRecord touchCurrent[TOUCH_RECORD_COUNT] = {};
    RunnerPassObserver observer = nullptr;
};
RunnerState g_runner;

char* Duplicate(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(copy, text, n + 1);
    return copy;
}

void Replace(char** slot, const char* text)
{
    char* copy = Duplicate(text); // before the free: `text` may be the slot's own string
    if (*slot) MemoryManager_Free(*slot);
    *slot = copy;
}

// Writes a start-up step's label to the debug console (the runner's start-up trace).
void Log(const char* text)
{
    DebugConsole->Output("%s", text);
}

// The folder part of a path, with its trailing "/" ("" when it has none).
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True when `path` lies strictly inside `root` (both absolute, normalised).
bool IsInside(const std::string& path, const std::string& root)
{
    if (root.empty() || path.size() <= root.size()) return false;
    return path.compare(0, root.size(), root) == 0 && (root.back() == '/' || path[root.size()] == '/');
}

void RememberFirstGame()
{
    if (!g_runner.firstGameFile && g_runner.gameFileName && *g_runner.gameFileName)
        g_runner.firstGameFile = Duplicate(g_runner.gameFileName);
}

// Default data file: "data.win" beside the executable, when it can be opened for reading.
void ApplyDefaultDataFile()
{
    const char* exe = GetExecutablePath();
    if (!exe || !*exe) return;
    std::string candidate = FolderOf(exe) + "data.win";
    if (FILE* f = std::fopen(candidate.c_str(), "rb"))
    {
        std::fclose(f);
        Runner_SetGameFileName(candidate.c_str());
    }
}

// Hands the pass's areas to the file layer: the program area once the game file is known, the
// save area once the header names the game (or a relaunch recorded a folder).
void SyncFileAreas()
{
    FileArea_SetProgramArea(g_runner.gameFileName && *g_runner.gameFileName ? GetProgramAreaPath() : nullptr);
    FileArea_SetSaveArea(GetSaveAreaPath());
}

void FreePassPaths()
{
    FileArea_SetProgramArea(nullptr);
    FileArea_SetSaveArea(nullptr);
    Replace(&g_runner.programAreaPath, nullptr);
    Replace(&g_runner.gameFileName, nullptr);
}

// One pass: parse, initialise, start, loop while running, end the run, shut down, prepare a
// relaunch. Returns true when the pass ran its game without failing.
bool RunPass(const std::vector<std::string>& tokens)
{
    g_runner.relaunch = false;
    // Only the command line built for this pass carries an "-exit" game into it.
    Replace(&g_runner.exitGame, nullptr);
    ApplyDefaultDataFile();

    std::vector<const char*> argv;
    argv.reserve(tokens.size());
    for (const std::string& t : tokens)
        argv.push_back(t.c_str());
    CommandLine_ParseTokens(argv.data(), static_cast<int>(argv.size()));
    Options_ForceWindowed = CommandLine_Switches().inAWindow;
    if (CommandLine_Switches().noErrors)
    {
        // Holds for the whole run: the game-option defaults cannot turn the dialogs back on.
        Error_SetNoErrorsSwitch();
    }
    if (g_runner.gameFileName && *g_runner.gameFileName)
    {
        std::string full = Platform_FullPath(g_runner.gameFileName);
        Runner_SetGameFileName(full.c_str());
    }
    SyncFileAreas();
    if (g_runner.observer) g_runner.observer(g_runner.passCount, argv.data(), static_cast<int>(argv.size()));

    // The last pass ended by posting a quit: it must not end this pass's game before its first
    // frame.
    Platform_DiscardQuit();
    g_runner.quitRequested = false;
    Runner_InitSubsystems();
    bool started = Runner_StartSequence();
    if (g_runner.quitRequested) g_runner.running = false;

    while (g_runner.running)
    {
        std::memcpy(g_runner.touchCurrent, g_runner.touchPending, sizeof g_runner.touchCurrent);
        Run_Frame();
        PumpMessages();
    }
    // The game's end runs its events as after a window close, a quit signal or not: its scripts
    // are not left at their built-in calls, its texts are made whole (a loop there still stops at
    // the pump).
    CodePump.quitStopsCode = false;
    Run_FinishGame();
    CodePump.quitStopsCode = true;

    // Decided before the relaunch step clears the abort mark: a pass that could not start or
    // that an error aborted has failed.
    bool ok = started && !ErrorAborted;
    Runner_EndOfRun();
    Window_PostQuit();
    Runner_Shutdown();
    Runner_PrepareRelaunch();
    RunGlobal_Reset();
    FreePassPaths();
    g_runner.restarted = false;
    ++g_runner.passCount;
    return ok;
}
} // namespace

// --- Entry ---------------------------------------------------------------------------------------

int Runner_Main(int argc, char** argv)
{
    const char* exe = GetExecutablePath();
    if (exe && *exe) UnpackAtSignFiles(FolderOf(exe).c_str());
    return Runner_RunPasses(argv, argc);
}

int Runner_RunPasses(const char* const* tokens, int count)
{
    std::vector<std::string> commandLine;
    for (int i = 0; i < count; ++i)
        commandLine.emplace_back(tokens[i] ? tokens[i] : "");
    bool ok = true;
    do
    {
        ok = RunPass(commandLine);
        commandLine = std::move(g_runner.nextTokens);
        g_runner.nextTokens.clear();
    } while (g_runner.relaunch);
    return ok ? 0 : 1;
}

// --- Subsystem initialisation -------------------------------------------------------------------

bool Runner_InitSubsystems()
{
    EmbeddedTexture_SetTable(nullptr, 0); // null selects the runner's own table
    Timing_Init();
    Timing_SetPumpHook([] { PumpMessages(); });
    Debug_SetPumpHook(PumpMessages);
    std::memset(g_runner.touchPending, 0, sizeof g_runner.touchPending);
    CRC32_InitTable();
    TempDirectory_Create();
    Draw_Init();
    RunFlags_DecideExternalCalls(0);
    Constant_RegisterBuiltins();
    WindowView_ClearAll();
    Particle_Reset();
    RunGlobal_Init();
    SoundSystem_InitStub();
    BuiltinVariables_Init();
    Path_ResetTable();
    HighScore_Init();
    // All three pending instance lists: a list left over from the last pass would hold freed
    // instances.
    PendingLists_Clear();
    PumpMessages();
    return true;
}

// --- Registration of built-in functions ---------------------------------------------------------

void InitVNSFunctions()
{
    struct Group
    {
        const char* label;
        void (*registrars[4])();
    };
    static const Group groups[] = {
        // The table is read once the save area is known (Runner_StartSequence); the label
        // keeps the start log's shape.
        {"HighScore..", {}},
        {"Game..", {GameFunctions_Register}},
        {"Math..", {MathFunctions_Register}},
        {"Graphic..", {GraphicsFunctions_Register}},
        {"Action..", {ActionFunctions_Register}},
        {"File..", {FileFunctions_Register}},
        {"Resource..", {ResourceFunctions_Register}},
        {"Interaction..", {InteractionFunctions_Register}},
        {"3D..", {D3DFunctions_Register}},
        {"Particle..", {ParticleFunctions_Register}},
        {"Misc..", {MiscFunctions_Register}},
        {"DS..", {DSFunctions_Register}},
        {"Sound..", {SoundFunctions_Register}},
        {"Physics..", {PhysicsFunctions_Register}},
        {"Gamepad..", {GamepadFunctions_Register}},
        {"Buffers..", {BufferFunctions_Register, VertexBufferFunctions_Register}},
        {"Networking..", {NetworkingFunctions_Register}},
        {"Shaders..",
         {ShaderFunctions_Register, VertexFormatFunctions_Register, SteamFunctions_Register,
          InitPushFunctions}},
        {"Tilbo..", {PlatformBuiltins_Register, Win8Functions_Register}},
    };
    for (const Group& g : groups)
    {
        Log(g.label);
        for (auto registrar : g.registrars)
            if (registrar) registrar();
    }
    Log("Fini\n");
}

void SetReleaseMode(bool boundsCheck)
{
    g_runner.releaseMode = boundsCheck;
    DsGrid_SetChecked(boundsCheck);
    VertexFunctions_SelectChecked(boundsCheck);
}

bool GetReleaseMode()
{
    return g_runner.releaseMode;
}

// --- Start sequence -----------------------------------------------------------------------------

DisplayModeRequest DisplayMode_FromOptionCodes(int32_t depthCode, int32_t resolutionCode,
                                               int32_t frequencyCode)
{
    static const int32_t widths[] = {320, 640, 800, 1024, 1280, 1600};
    static const int32_t heights[] = {240, 480, 600, 768, 1024, 1200};
    static const int32_t frequencies[] = {60, 70, 85, 100, 120};
    DisplayModeRequest r{-1, -1, -1, -1};
    r.colourDepth = depthCode == 1 ? 16 : depthCode == 2 ? 32 : -1;
    if (resolutionCode >= 1 && resolutionCode <= 6)
    {
        r.width = widths[resolutionCode - 1];
        r.height = heights[resolutionCode - 1];
    }
    if (frequencyCode >= 1 && frequencyCode <= 5) r.frequency = frequencies[frequencyCode - 1];
    return r;
}

bool InitGraphics()
{
    int32_t depth = 0, resolution = 0, frequency = 0;
    if (Options_GetDisplayModeChange(&depth, &resolution, &frequency))
    {
        DisplayModeRequest mode = DisplayMode_FromOptionCodes(depth, resolution, frequency);
        Display_ChangeMode(mode.width, mode.height, mode.frequency, mode.colourDepth);
    }
    Log("GR_D3D_Init()\n");
    if (!GR_D3D_Init(Game_GetWindowWidth(), Game_GetWindowHeight(), Game_GetHeaderFlags())) return false;
    Log("Background_InitTextures()\n");
    Background_InitTextures();
    Log("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    Log("Font_InitTextures()\n");
    Font_InitTextures();
    GR_PostInit();
    return true;
}

namespace
{
// The tree interpreter runs only code compiled from source text: byte code and compiled functions
// have no syntax tree, so under "-oldexec" such a game would run no code at all and never end.
// It is refused at start, with a line that says why, rather than left to hang silently.
bool TreeModeCanRunGame()
{
    if (!CodeUseTreeMode || !(GameLoad.byteCodePresent || Game_UsesCompiledScripts())) return true;
    ShowMessageBox("-oldexec runs only games whose code is source text; this game's code is byte code "
                   "or compiled, so it would run nothing. Run it without -oldexec.");
    return false;
}
} // namespace

bool LoadAndStartGame()
{
    std::srand(2101988);
    // "-oldexec" keeps code compiled from text on the tree; "-trace" (or the ini's Trace) logs runs.
    CodeUseTreeMode = CommandLine_Switches().oldExec;
    VMTrace = CommandLine_Switches().trace;
    if (!LoadGameData())
    {
        Log("Failed to load the game\n");
        return false;
    }
    if (!TreeModeCanRunGame()) return false;
    Variable_InitGlobals();
    Log("PrepareGame()\n");
    if (!PrepareGame()) return false;
    Log("Run_Start\n");
    Run_Start();
    return true;
}

bool Runner_StartSequence()
{
    DebugConsole->Output(
        "\n***************************************\n*     Tilbo Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        99999, 99998, 99997, 99996);

    bool loaded = RunnerLoadGame();
    RememberFirstGame();
    if (!loaded)
    {
        // The loader shows nothing itself: the entry names the file it could not use. Without
        // a file (no "-game", no data.win, nothing chosen) there is nothing to name.
        if (g_runner.gameFileName && *g_runner.gameFileName)
        {
            char text[4200];
            std::snprintf(text, sizeof text, "Unable to find game!!: %s", g_runner.gameFileName);
            ShowMessageBox(text);
        }
        return false;
    }
    SyncFileAreas();
    g_runner.startTime = static_cast<int64_t>(std::time(nullptr));

    Log("Get Resolution\n");
    if (!Game_ReadHeader()) return false;
    SyncFileAreas();
    // The header named the project, and with it the save area where "hiscore.dat" is written.
    HighScore_Load();
    Log("Create Window\n");
    if (!CreateMainWindow(Game_GetWindowWidth(), Game_GetWindowHeight())) return false;
    Log("Init Graphics\n");
    if (!InitGraphics()) return false;
    Log("IO Init\n");
    IO_Init();
    Log("Process Messages\n");
    PumpMessages();
    Log("Start Frame\n");
    Start_Frame();
    Log("Part Create Textures\n");
    Particle_InitTextures();
    Log("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    Log("VM Init\n");
    CodePump_SetHook(PumpMessagesInScript);
    VM_Init();
    Log("Create Score Form\n");
    CreateScoreForm();
    Log("Create Load Form\n");
    Log("Create Error Form\n");
    CreateErrorForm();
    Log("Do The Work\n");
    return LoadAndStartGame();
}

// --- End of a run, shutdown, relaunch -----------------------------------------------------------

void Runner_EndOfRun()
{
    IO_Quit();
    SoundSystem_Quit();
    if (Profiler_HasDumpFile()) Profiler_Dump();
}

void Runner_Shutdown()
{
    Platform_Shutdown();
    Network_Shutdown();
    Steam_Shutdown();

    HighScore_Save();

    Constant_Free();
    Code_Function_Free();
    Code_FreeArguments();
    Compiler_Free();
    Code_Variable_Free();

    MPGrid_FreeAll();
    Room_Free();
    Instance_DeleteAll();
    CarryList_Free();
    ObjectLists_Free();
    Object_Free();
    ObjectClass_Quit();

    Particle_Shutdown();
    SpriteClass_Quit();
    Sprite_Quit();
    TempDirectory_Remove();
    Model3D_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Graphics_ReportFPS();
    Background_Quit();
    TexturePage_Shutdown();

    Script_Shutdown();
    Variable_Free();
    Font_Quit();
    Text_Quit();
    Library_FreeInitCode();
    // A quit signal leaves scripts at any built-in call, so one may have stopped between opening a
    // file for writing and closing it: what is still open for writing is dropped then, and the
    // old file stays whole.
    if (Platform_QuitSignalled()) FileSlots_Reset();
    else FileBin_CloseAll();
    TimeLine_Free();
    Game_Unload();
    Sound_FreeAll();
    VCL_Free();
    Profiler_Free();
    // The native-call records go with the game; the libraries stay loaded until the process ends.
    DllTable_Resize(0);

    GR_Shutdown();
    if (MainWindow_Exists()) DestroyMainWindow();
    VM_Shutdown();
}

void Runner_PrepareRelaunch()
{
    g_runner.nextTokens.clear();
    // A quit signal asks the whole process to end: no game follows this one, neither the one it
    // asked for nor the one to return to.
    if (Platform_QuitSignalled())
    {
        Replace(&g_runner.nextGame, nullptr);
        Replace(&g_runner.newSaveFolder, nullptr);
        return;
    }
    if (g_runner.nextGame)
    {
        // The next pass's command line is a token vector: a quote or a switch inside a file
        // name stays part of the name. The log line shows the same command in its text form.
        g_runner.nextTokens = {"-game", g_runner.nextGame};
        if (g_runner.firstGameFile)
        {
            g_runner.nextTokens.push_back("-exit");
            g_runner.nextTokens.push_back(g_runner.firstGameFile);
            std::printf("-game \"%s\" -exit \"%s\"\n", g_runner.nextGame, g_runner.firstGameFile);
            std::fflush(stdout);
            g_runner.childGame = true;
            ReturnToExitGame = true;
        }
        g_runner.relaunch = true;
        Replace(&g_runner.nextGame, nullptr);
        // The save area of the next game: the folder the script recorded, else the next game's
        // own, computed again on first use.
        Replace(&g_runner.saveAreaPath, g_runner.newSaveFolder);
        Replace(&g_runner.newSaveFolder, nullptr);
        if (g_runner.saveAreaPath && !Platform_CreateFolders(g_runner.saveAreaPath, 0700))
            Replace(&g_runner.saveAreaPath, nullptr);
        SaveArea_RemoveStaleTemporaries(g_runner.saveAreaPath);
    }
    else if (g_runner.exitGame)
    {
        g_runner.nextTokens = {"-game", g_runner.exitGame};
        g_runner.childGame = false;
        ReturnToExitGame = false;
        ErrorAborted = false;
        g_runner.relaunch = true;
        Replace(&g_runner.exitGame, nullptr);
        Replace(&g_runner.saveAreaPath, nullptr);
    }
}

// --- Pass state ---------------------------------------------------------------------------------

const char* Runner_GetGameFileName()
{
    return g_runner.gameFileName;
}

void Runner_SetGameFileName(const char* name)
{
    Replace(&g_runner.gameFileName, name);
    // The program area follows the game file.
    Replace(&g_runner.programAreaPath, nullptr);
}

const char* Runner_GetExitGame()
{
    return g_runner.exitGame;
}

void Runner_SetExitGame(const char* name)
{
    Replace(&g_runner.exitGame, name);
}

bool Runner_IsRunning()
{
    return g_runner.running;
}

void Runner_SetRunning(bool running)
{
    g_runner.running = running;
}

int Runner_PlayerRestarted()
{
    return g_runner.restarted ? 0 : 1;
}

int Runner_PassCount()
{
    return g_runner.passCount;
}

bool Runner_IsChildGame()
{
    return g_runner.childGame;
}

bool Runner_RequestGameChange(const char* nextGame, const char* saveFolder)
{
    if (!nextGame || !*nextGame) return false;
    Replace(&g_runner.nextGame, nextGame);
    Replace(&g_runner.newSaveFolder, nullptr);
    if (saveFolder && *saveFolder)
    {
        // The next game writes into this folder: it must stay inside the data root.
        std::string root = Platform_FullPath(Platform_DataRoot().c_str());
        std::string folder = Platform_FullPath(saveFolder);
        if (IsInside(folder, root))
        {
            folder += '/';
            Replace(&g_runner.newSaveFolder, folder.c_str());
        }
        else
            DebugConsole->Output("Save folder %s is outside %s; the next game keeps its own\n", saveFolder,
                                 root.c_str());
    }
    return true;
}

bool Runner_IsGameChangePending()
{
    return g_runner.nextGame != nullptr;
}

const char* Runner_GetFirstGameFile()
{
    return g_runner.firstGameFile;
}

TouchRecord* Runner_PendingTouchTable()
{
    return g_runner.touchPending;
}

const TouchRecord* Runner_CurrentTouchTable()
{
    return g_runner.touchCurrent;
}

void Runner_ResetProcessState()
{
    for (char** slot : {&g_runner.gameFileName, &g_runner.exitGame, &g_runner.nextGame,
                        &g_runner.newSaveFolder, &g_runner.firstGameFile, &g_runner.executablePath,
                        &g_runner.programAreaPath, &g_runner.saveAreaPath})
        Replace(slot, nullptr);
    g_runner.nextTokens.clear();
    g_runner.running = g_runner.relaunch = g_runner.childGame = false;
    g_runner.restarted = true;
    g_runner.passCount = 0;
    g_runner.observer = nullptr;
}

void Runner_SetPassObserver(RunnerPassObserver observer)
{
    g_runner.observer = observer;
}

// --- Paths --------------------------------------------------------------------------------------

const char* GetExecutablePath()
{
    if (!g_runner.executablePath) g_runner.executablePath = Duplicate(Platform_ExecutablePath().c_str());
    return g_runner.executablePath;
}

void Runner_SetExecutablePath(const char* path)
{
    Replace(&g_runner.executablePath, path);
}

const char* GetProgramAreaPath()
{
    if (!g_runner.programAreaPath)
    {
        if (!g_runner.gameFileName) return nullptr;
        std::string folder = FolderOf(g_runner.gameFileName);
        g_runner.programAreaPath = Duplicate(folder.empty() ? "./" : folder.c_str());
    }
    return g_runner.programAreaPath;
}

bool SavePath_SafeComponent(const char* name, char* out, int size)
{
    if (!name || !out || size <= 1) return false;
    int limit = size - 1 < 255 ? size - 1 : 255;
    int n = 0;
    bool onlyDots = true;
    for (const char* p = name; *p && n < limit; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        char o = (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
        if (o != '.') onlyDots = false;
        out[n++] = o;
    }
    // A cut must not leave half a UTF-8 character: drop continuation bytes back to a lead byte.
    if (name[n] != 0)
    {
        int k = n;
        while (k > 0 && (static_cast<unsigned char>(out[k - 1]) & 0xC0) == 0x80)
            --k;
        if (k > 0 && static_cast<unsigned char>(out[k - 1]) >= 0xC0) n = k - 1;
    }
    out[n] = 0;
    if (n == 0) return false;
    if (onlyDots) std::memset(out, '_', static_cast<size_t>(n));
    return true;
}

const char* GetSaveAreaPath()
{
    if (g_runner.saveAreaPath) return g_runner.saveAreaPath;
    char component[256];
    if (!SavePath_SafeComponent(Game_GetProjectName(), component, sizeof component)) return nullptr;
    std::string root = Platform_DataRoot();
    std::string folder = root + "/" + component;
    if (!Platform_CreateFolders(folder.c_str(), 0700)) return nullptr;
    // A save cut short by a kill left its temporary here; nothing else will ever remove it.
    SaveArea_RemoveStaleTemporaries(folder.c_str());
    folder += '/';
    g_runner.saveAreaPath = Duplicate(folder.c_str());
    DebugConsole->Output("SavePrePend = %s\n", g_runner.saveAreaPath);
    return g_runner.saveAreaPath;
}

char* GetEnvironmentVariableUTF8(const char* name)
{
    if (!name) return nullptr;
    const char* value = std::getenv(name);
    return value ? Duplicate(value) : nullptr;
}

// --- Window utilities ---------------------------------------------------------------------------

int PumpMessages()
{
    if (!Platform_PumpEvents())
    {
        g_runner.running = false;
        g_runner.quitRequested = true;
    }
    return 0;
}

int PumpMessagesInScript()
{
    PumpMessages();
    // Both interpreters stop the running code on the answer.
    return g_runner.quitRequested ? 1 : 0;
}

int ShowMessageBox(const char* text)
{
    Graphics_LeaveFullScreen();
    // A connected debugger stays served while the box holds the main thread.
    const bool serve = Debug_IsConnected();
    if (serve) Debug_StartServiceThread();
    Platform_ShowMessageBox(Window_GetCaption(), text, PlatformMessageBox::Info);
    if (serve) Debug_StopServiceThread();
    return 1;
}

void Window_PostQuit()
{
    Platform_PostQuit();
}
