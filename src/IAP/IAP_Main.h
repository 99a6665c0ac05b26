// IAP_Main: in-app purchases: the product and purchase records, the store state, the request
// machine (requests executed, deferred or refused by the state) and the event queue through which
// the store answers; IAP_ProcessEvents applies each answer and delivers it to the game as the
// asynchronous other event 66 with the map's id in iap_data. Purchase events never pass through the
// asynchronous request list. The store back-end (IAP_Store.cpp) answers activation with "not
// available" on this platform. Main thread only; the event queue is guarded for back-ends that
// post from elsewhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum IAPStoreState : int32_t
{
    IAP_NOT_ACTIVATED = -2,
    IAP_UNAVAILABLE = -1,
    IAP_ACTIVATING = 0,
    IAP_AVAILABLE = 1,
    IAP_BUSY = 2,
    IAP_RESTORING = 3,
};

enum IAPRequestType : int32_t
{
    IAP_REQ_ACTIVATE = 0,
    IAP_REQ_PURCHASE = 1,
    IAP_REQ_CONSUME = 2,
    IAP_REQ_DETAILS = 3,
    IAP_REQ_RESTORE = 4,
};

enum IAPEventType : int32_t
{
    IAP_EV_STATUS = 0,
    IAP_EV_PRODUCT = 1,
    IAP_EV_PURCHASE = 2,
    IAP_EV_CONSUME = 3,
    IAP_EV_RESTORED = 4,
};

// A text field: null, or a copy.
struct IAPText
{
    bool set = false;
    std::string text;
    void Set(const char* t)
    {
        set = t != nullptr;
        text = t ? t : "";
    }
    const char* CStr() const { return set ? text.c_str() : nullptr; }
};

struct IAPProduct
{
    IAPText id, title, description, price, type;
    bool verified = false;
    void FromMap(int32_t mapId);
    void ToMap(int32_t mapId) const;
    void FromJson(int32_t jsonMapId);
    void CopyFrom(const IAPProduct& other); // the texts, not `verified`
};

struct IAPPurchase
{
    IAPText order, product, receipt, token, payload;
    int32_t response = 0;
    int32_t time = 0;
    int32_t state = -2;
    // Returns the integer "purchaseIndex", or -1 when absent.
    int32_t FromJson(int32_t jsonMapId);
    void ToMap(int32_t mapId) const;
};

// A queued request or event: (key, real, text) entries, a ds_map only once executed or delivered.
struct IAPMessage
{
    struct Entry
    {
        std::string key;
        double real;
        bool isText;
        std::string text;
    };
    std::vector<Entry> entries;
    IAPMessage& Real(const char* key, double r)
    {
        entries.push_back({key, r, false, {}});
        return *this;
    }
    IAPMessage& Text(const char* key, const char* t)
    {
        entries.push_back({key, 0, t != nullptr, t ? t : ""});
        return *this;
    }
    int32_t ToMap() const;
};

// --- State --------------------------------------------------------------------------------------
IAPStoreState IAP_State();
int32_t IAP_ProductCount();
IAPProduct* IAP_Product(int32_t index);
int32_t IAP_PurchaseCount();
IAPPurchase* IAP_Purchase(int32_t index); // null for an invalidated slot
int32_t IAP_FindProduct(const char* id);
int32_t IAP_FindPurchase(const char* order);
int32_t IAP_FindOwnedPurchase(const char* productId);
int32_t IAP_AppendProduct();
int32_t IAP_NewPurchase();
int32_t IAP_DeferredCount();
// Everything back to start (tests; the runner keeps these for the process).
void IAP_Reset();

// --- Requests and events --------------------------------------------------------------------------
void IAP_DispatchRequest(const IAPMessage& request, bool isActivate);
void IAP_ExecuteRequest(const IAPMessage& request);
// Appends an answer of the store to the event queue, under the "comsiapevents" mutex. A "json"
// entry is the ds_map id of the parsed JSON object (the handling destroys it).
void IAP_PostEvent(const IAPMessage& event);
void IAP_PostStatusEvent(int32_t status);
// Applies one event map to the tables and the state.
void IAP_HandleEvent(int32_t mapId);
// The id of the map being (or last) delivered; -1 before any.
int32_t IAP_GetDataMapId();

// --- Store back-end (IAP_Store.cpp) ---------------------------------------------------------------
void IAPStore_Activate();
void IAPStore_Purchase(const char* productId, const char* payload, int32_t purchaseIndex);
void IAPStore_Consume(const char* productId);
void IAPStore_RequestDetails(const char* productId);
void IAPStore_Restore();
// Test support: a back-end whose five operations replace the platform's (null: the platform's).
struct IAPStoreBackEnd
{
    void (*activate)();
    void (*purchase)(const char* productId, const char* payload, int32_t purchaseIndex);
    void (*consume)(const char* productId);
    void (*details)(const char* productId);
    void (*restore)();
};
void IAPStore_SetBackEnd(const IAPStoreBackEnd* backEnd);

// Registers the iap_* built-ins (Function_IAP.cpp).
void IAPFunctions_Register();
