// The dialog queue, the requests and their result maps, and the modal dialogs.
#include "IO/IO_InputQuery.h"
#include "IO/IO_Main.h"
#include "Linux/Platform.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Device.h"
#include "Linux/Platform_Dialog.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Map.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum DialogKind : int32_t
{
    KIND_QUERY = 0,
    KIND_QUESTION = 1,
    KIND_MESSAGE = 2,
    KIND_LOGIN = 3,
};

char* Copy(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* c = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(c, text, n);
    return c;
}

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    DIALOG_REQ_CONTEXT(AsyncCompleteFn complete, const char* a, const char* b, const char* c, int32_t k)
        : HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, nullptr), text1(Copy(a)), text2(Copy(b)), text3(Copy(c)),
          kind(k)
    {
    }
    ~DIALOG_REQ_CONTEXT() override
    {
        MemoryManager_Free(text1);
        MemoryManager_Free(text2);
        MemoryManager_Free(text3);
    }
    char* text1;
    char* text2;
    char* text3;
    int32_t kind;
    int32_t dialogStatus = 0;
};

// Request ids, oldest first: the first is the request whose dialog is open. Ids, not records: a
// record the asynchronous list dropped (game end) is simply no longer found.
std::vector<int32_t> g_queue;
int32_t g_openId = -1;

DIALOG_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->next)
        if (r->id == id) return dynamic_cast<DIALOG_REQ_CONTEXT*>(r);
    return nullptr;
}

// Stores the result text on the request (owned), the status and the completed state.
void Finish(DIALOG_REQ_CONTEXT* r, int32_t status, const char* text, int32_t length)
{
    MemoryManager_Free(r->data);
    r->data = reinterpret_cast<uint8_t*>(Copy(text ? text : ""));
    r->dataSize = static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(r->data)) + 1);
    r->received = length;
    r->dialogStatus = status;
    r->status = ASYNC_STATUS_FINISHED;
}

void ModelessDone(int id, const PlatformDialogAnswer& a)
{
    DIALOG_REQ_CONTEXT* r = FindRequest(id);
    if (r == nullptr) return;
    switch (r->kind)
    {
    case KIND_QUERY: DialogRequest_Complete(id, a.button, a.button ? a.text1.c_str() : ""); break;
    case KIND_QUESTION: DialogRequest_Complete(id, a.button, a.button ? "1" : ""); break;
    case KIND_MESSAGE: DialogRequest_Complete(id, 1, "OK"); break;
    case KIND_LOGIN:
        if (a.button)
        {
            std::string joined = a.text1 + "#" + a.text2;
            DialogRequest_CompleteLogin(id, static_cast<int32_t>(a.text1.size()), joined.c_str());
        }
        else
        {
            DialogRequest_CompleteLogin(id, 0, "");
        }
        break;
    }
}

void ShowNext()
{
    g_openId = -1;
    DIALOG_REQ_CONTEXT* r = nullptr;
    while (!g_queue.empty() && (r = FindRequest(g_queue.front())) == nullptr)
        g_queue.erase(g_queue.begin());
    if (r == nullptr) return;
    g_openId = r->id;
    PlatformDialogSpec spec{};
    spec.kind = r->kind;
    switch (r->kind)
    {
    case KIND_QUERY: spec.caption = r->text1, spec.prompt = r->text2, spec.text1 = r->text3; break;
    case KIND_QUESTION:
    case KIND_MESSAGE: spec.caption = r->text1, spec.prompt = r->text2; break;
    case KIND_LOGIN: spec.caption = "Login", spec.text1 = r->text1, spec.text2 = r->text2; break;
    }
    if (PlatformDialog_Open(spec, r->id, ModelessDone)) return;
    // A dialog that cannot be created answers as cancelled (a message as read).
    PlatformDialogAnswer none{r->kind == KIND_MESSAGE ? 1 : 0, "", ""};
    ModelessDone(r->id, none);
}

void Remove(int32_t id)
{
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it)
        if (*it == id)
        {
            g_queue.erase(it);
            break;
        }
    ShowNext();
}

const char* ResultText(HTTP_REQ_CONTEXT* r)
{
    return r->data ? reinterpret_cast<const char*>(r->data) : "";
}

int32_t ResultWithValue(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const char* text = ResultText(r);
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text) value = 0.0;
    const char* none = nullptr;
    *mapId = DsMap_CreateFromTriples(4, "id", double(r->id), none, "result", 0.0, text, "value", value, none,
                                     "status", double(r->dialogStatus), none);
    Remove(r->id);
    return DIALOG_EVENT_SUBTYPE;
}

int32_t ResultMessage(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const char* none = nullptr;
    *mapId = DsMap_CreateFromTriples(2, "id", double(r->id), none, "status", double(r->dialogStatus), none);
    Remove(r->id);
    return DIALOG_EVENT_SUBTYPE;
}

int32_t ResultLogin(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const char* text = ResultText(r);
    std::string user(text, std::strlen(text));
    std::string password;
    if (r->received > 0)
    {
        // user name, its terminator, then the password (all within the stored text)
        user.assign(text, static_cast<size_t>(r->received));
        if (static_cast<int32_t>(r->dataSize) > r->received + 1) password = text + r->received + 1;
    }
    else
    {
        user.clear();
    }
    const char* none = nullptr;
    *mapId = DsMap_CreateFromTriples(4, "id", double(r->id), none, "username", 0.0, user.c_str(), "password", 0.0,
                                     password.c_str(), "status", double(r->dialogStatus), none);
    // The login's texts are not kept once the map holds them.
    if (r->data) std::memset(r->data, 0, static_cast<size_t>(r->dataSize));
    if (r->text2) std::memset(r->text2, 0, std::strlen(r->text2));
    std::fill(password.begin(), password.end(), '\0');
    Remove(r->id);
    return DIALOG_EVENT_SUBTYPE;
}

int32_t Request(AsyncCompleteFn complete, const char* a, const char* b, const char* c, int32_t kind)
{
    Graphics_LeaveFullScreen();
    auto* r = new DIALOG_REQ_CONTEXT(complete, a, b, c, kind);
    int32_t id = r->id;
    g_queue.push_back(id);
    if (g_openId < 0 || FindRequest(g_openId) == nullptr) ShowNext();
    return id;
}
} // namespace

// --- Modal ------------------------------------------------------------------------------------------
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, Value& result)
{
    Graphics_LeaveFullScreen();
    PlatformDialogSpec spec{PLATFORM_DIALOG_QUERY, caption, prompt, defaultText ? defaultText : "", nullptr, false};
    PlatformDialogAnswer answer{0, "", ""};
    if (!PlatformDialog_RunModal(spec, &answer) || answer.button != 1) return false;
    Value_Release(result);
    Value_SetString(result, answer.text1.c_str());
    return true;
}

bool ShowQuestionDialog(const char* caption, const char* text)
{
    Graphics_LeaveFullScreen();
    PlatformDialogSpec spec{PLATFORM_DIALOG_QUESTION, caption, text, nullptr, nullptr, false};
    PlatformDialogAnswer answer{0, "", ""};
    bool yes = PlatformDialog_RunModal(spec, &answer) && answer.button == 1;
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

// --- Asynchronous -------------------------------------------------------------------------------
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Request(ResultWithValue, caption, prompt, defaultText, KIND_QUERY);
}

int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text)
{
    return Request(ResultWithValue, caption, text, nullptr, KIND_QUESTION);
}

int32_t Dialog_ShowMessageAsync(const char* caption, const char* text)
{
    return Request(ResultMessage, caption, text, nullptr, KIND_MESSAGE);
}

int32_t Dialog_GetLoginAsync(const char* userName, const char* password)
{
    return Request(ResultLogin, userName, password, nullptr, KIND_LOGIN);
}

void DialogRequest_Complete(int32_t id, int32_t status, const char* text)
{
    if (DIALOG_REQ_CONTEXT* r = FindRequest(id)) Finish(r, status, text, static_cast<int32_t>(std::strlen(text ? text : "")) + 1);
}

void DialogRequest_CompleteLogin(int32_t id, int32_t length, const char* text)
{
    DIALOG_REQ_CONTEXT* r = FindRequest(id);
    if (r == nullptr) return;
    Finish(r, length, text, length);
    if (length != 0)
    {
        // The "#" between user name and password becomes the user name's terminator.
        char* stored = reinterpret_cast<char*>(r->data);
        if (length < r->dataSize) stored[length] = 0;
        r->dialogStatus = length + 1;
    }
}

int32_t DialogQueue_OpenId()
{
    return g_openId;
}

void DialogQueue_Clear()
{
    g_queue.clear();
    g_openId = -1;
    PlatformDialog_CloseModeless();
}

// --- Error dialog ---------------------------------------------------------------------------------
int ShowErrorDialog(const char* text, bool canIgnore)
{
    // Let the game window settle before a window appears over it.
    Platform_PumpEvents();
    PlatformDialogSpec spec{PLATFORM_DIALOG_ERROR, "Code Error", nullptr, text ? text : "", nullptr, canIgnore};
    PlatformDialogAnswer answer{1, "", ""};
    // With no dialog (an unattended run, no display) nobody can choose: an error that may be
    // ignored is ignored, as a report without dialogs is only printed, and a fatal one aborts.
    if (!PlatformDialog_RunModal(spec, &answer)) return canIgnore ? 0 : 1;
    return answer.button == 1 || !canIgnore ? 1 : 0;
}
