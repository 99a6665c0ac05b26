// IAP_Main: see the header.
#include "IAP/IAP_Main.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Function/Function_DS.h"
#include "Platform/Thread.h"
#include "Run/Run_Hooks.h"
#include "Run/Run_Main.h"
#include "Support/DS_Map.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <strings.h>

namespace
{
struct IAPState
{
    IAPStoreState state = IAP_NOT_ACTIVATED;
    std::vector<std::unique_ptr<IAPProduct>> products;
    std::vector<std::unique_ptr<IAPPurchase>> purchases; // null slots: invalidated
    std::deque<IAPMessage> deferred;
    std::vector<IAPMessage> events;
    int32_t dataMapId = -1;
} g_Iap;

Mutex& EventMutex()
{
    static Mutex m("comsiapevents");
    return m;
}

Value KeyOf(const char* key)
{
    Value v;
    Value_SetString(v, key);
    return v;
}

// The value stored under an exact key, or null.
const Value* MapValue(int32_t mapId, const char* key)
{
    CDS_Map* map = DsMap_GetById(mapId);
    if (map == nullptr) return nullptr;
    Value k = KeyOf(key);
    const DsMapEntry* e = map->Find(k);
    Value_Release(k);
    return e ? &e->value : nullptr;
}

// JSON members are matched without regard to case.
const Value* JsonMember(int32_t jsonMapId, const char* name)
{
    CDS_Map* map = DsMap_GetById(jsonMapId);
    if (map == nullptr) return nullptr;
    for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
        if (n->entry.key.Kind() == VALUE_STRING && n->entry.key.str && strcasecmp(n->entry.key.str, name) == 0)
            return &n->entry.value;
    return nullptr;
}

const char* TextOf(const Value* v)
{
    return v && v->Kind() == VALUE_STRING ? (v->str ? v->str : "") : nullptr;
}

bool IsNumber(const Value* v)
{
    return v && (v->Kind() == VALUE_REAL || v->Kind() == VALUE_INT32 || v->Kind() == VALUE_INT64);
}

void PutValue(int32_t mapId, const char* key, const Value& value)
{
    CDS_Map* map = DsMap_GetById(mapId);
    if (map == nullptr) return;
    Value k = KeyOf(key);
    map->Replace(k, value);
    Value_Release(k);
}

void PutReal(int32_t mapId, const char* key, double d)
{
    PutValue(mapId, key, Value_MakeReal(d));
}

void PutText(int32_t mapId, const char* key, const char* text)
{
    Value v;
    Value_SetString(v, text);
    PutValue(mapId, key, v);
    Value_Release(v);
}

// A product or the Real 0 when there is none.
void PutTextOrZero(int32_t mapId, const char* key, const char* text)
{
    if (text) PutText(mapId, key, text);
    else PutReal(mapId, key, 0);
}

// Removes "json" and releases the parsed object it refers to.
void ReleaseJson(int32_t mapId, int32_t jsonMapId)
{
    if (CDS_Map* map = DsMap_GetById(mapId))
    {
        Value k = KeyOf("json");
        map->Delete(k);
        Value_Release(k);
    }
    if (jsonMapId >= 0 && DsMap_GetById(jsonMapId)) DsMap_Destroy(jsonMapId);
}

int32_t JsonOf(int32_t mapId)
{
    const Value* v = MapValue(mapId, "json");
    return IsNumber(v) ? Real_TruncToInt32OrMin(Value_AsReal(*v)) : -1;
}

void OnProductEvent(int32_t mapId)
{
    const int32_t json = JsonOf(mapId);
    IAPProduct temporary;
    temporary.FromJson(json);
    int32_t index = -1;
    if (temporary.id.set)
    {
        index = IAP_FindProduct(temporary.id.CStr());
        if (index < 0) index = IAP_AppendProduct();
        IAPProduct* p = IAP_Product(index);
        p->CopyFrom(temporary);
        p->verified = true;
    }
    PutTextOrZero(mapId, "product", temporary.id.CStr());
    PutReal(mapId, "index", index);
    ReleaseJson(mapId, json);
}

void CopyPurchase(IAPPurchase& to, const IAPPurchase& from)
{
    to = from;
}

void OnPurchaseEvent(int32_t mapId)
{
    const int32_t json = JsonOf(mapId);
    IAPPurchase temporary;
    const int32_t yielded = temporary.FromJson(json);
    int32_t target = yielded;
    if (temporary.product.set)
    {
        IAPPurchase* named = IAP_Purchase(yielded);
        if (!(named && named->product.set && strcasecmp(named->product.CStr(), temporary.product.CStr()) == 0))
        {
            target = temporary.order.set ? IAP_FindPurchase(temporary.order.CStr()) : -1;
            if (target < 0) target = IAP_FindOwnedPurchase(temporary.product.CStr());
            if (target < 0) target = IAP_NewPurchase();
        }
        CopyPurchase(*IAP_Purchase(target), temporary);
    }
    PutReal(mapId, "index", target);
    PutReal(mapId, "response", temporary.response);
    ReleaseJson(mapId, json);
}

void InvalidatePurchases(const char* product, const char* token)
{
    for (size_t i = 0; i < g_Iap.purchases.size(); ++i)
    {
        IAPPurchase* p = g_Iap.purchases[i].get();
        if (p == nullptr || !p->product.set || p->product.text != product) continue;
        if (p->token.set != (token != nullptr) || (token && p->token.text != token)) continue;
        DebugConsole->Output("BILLING(R): Invalidating purchase %d\n", int(i));
        g_Iap.purchases[i].reset();
    }
}

void OnConsumeEvent(int32_t mapId)
{
    const int32_t json = JsonOf(mapId);
    const char* product = TextOf(JsonMember(json, "productId"));
    const char* token = TextOf(JsonMember(json, "token"));
    const char* consumedText = TextOf(JsonMember(json, "consumed"));
    const bool consumed = consumedText && strcasecmp(consumedText, "true") == 0;
    // The texts live in the JSON map, which is released below: keep copies.
    const std::string productCopy = product ? product : "";
    if (product && consumed)
    {
        DebugConsole->Output("BILLING(R): Product %s has been consumed\n", product);
        InvalidatePurchases(product, token);
    }
    PutTextOrZero(mapId, "product", product ? productCopy.c_str() : nullptr);
    PutReal(mapId, "consumed", consumed ? 1 : 0);
    ReleaseJson(mapId, json);
}
} // namespace

// --- Records -------------------------------------------------------------------------------------
void IAPProduct::FromMap(int32_t mapId)
{
    if (const char* t = TextOf(MapValue(mapId, "id"))) id.Set(t);
    if (const char* t = TextOf(MapValue(mapId, "title"))) title.Set(t);
    if (const char* t = TextOf(MapValue(mapId, "description"))) description.Set(t);
    const Value* p = MapValue(mapId, "price");
    if (const char* t = TextOf(p))
    {
        price.Set(t);
    }
    else if (IsNumber(p))
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", Value_AsReal(*p));
        price.Set(text);
    }
    const char* kind = TextOf(MapValue(mapId, "type"));
    if (kind == nullptr) kind = TextOf(MapValue(mapId, "itemType"));
    if (kind) type.Set(kind);
}

void IAPProduct::ToMap(int32_t mapId) const
{
    DsMap_Clear(mapId);
    if (!DsMap_GetById(mapId)) return;
    DsMap_AddString(mapId, "id", id.set ? id.CStr() : "");
    if (title.set) DsMap_AddString(mapId, "title", title.CStr());
    if (description.set) DsMap_AddString(mapId, "description", description.CStr());
    if (price.set) DsMap_AddString(mapId, "price", price.CStr());
    if (type.set) DsMap_AddString(mapId, "type", type.CStr());
    DsMap_AddReal(mapId, "verified", verified ? 1 : 0);
}

void IAPProduct::FromJson(int32_t jsonMapId)
{
    if (const char* t = TextOf(JsonMember(jsonMapId, "productId"))) id.Set(t);
    if (const char* t = TextOf(JsonMember(jsonMapId, "title"))) title.Set(t);
    if (const char* t = TextOf(JsonMember(jsonMapId, "price"))) price.Set(t);
    if (const char* t = TextOf(JsonMember(jsonMapId, "description"))) description.Set(t);
    if (const char* t = TextOf(JsonMember(jsonMapId, "type"))) type.Set(t);
}

void IAPProduct::CopyFrom(const IAPProduct& other)
{
    id = other.id;
    title = other.title;
    description = other.description;
    price = other.price;
    type = other.type;
}

int32_t IAPPurchase::FromJson(int32_t jsonMapId)
{
    auto text = [&](const char* name, IAPText& field) {
        if (const char* t = TextOf(JsonMember(jsonMapId, name))) field.Set(t);
    };
    auto integer = [&](const char* name, int32_t& field) {
        const Value* v = JsonMember(jsonMapId, name);
        if (IsNumber(v)) field = Real_TruncToInt32OrMin(Value_AsReal(*v));
    };
    text("orderId", order);
    text("productId", product);
    integer("purchaseState", state);
    if (const Value* t = JsonMember(jsonMapId, "purchaseTime"); IsNumber(t))
        time = int32_t(uint32_t(uint64_t(Real_ToInt64Trunc(Value_AsReal(*t)))));
    text("purchaseToken", token);
    integer("response", response);
    text("developerPayload", payload);
    text("receipt", receipt);
    const Value* index = JsonMember(jsonMapId, "purchaseIndex");
    return IsNumber(index) ? Real_TruncToInt32OrMin(Value_AsReal(*index)) : -1;
}

void IAPPurchase::ToMap(int32_t mapId) const
{
    DsMap_Clear(mapId);
    if (!DsMap_GetById(mapId)) return;
    DsMap_AddString(mapId, "product", product.set ? product.CStr() : "");
    DsMap_AddString(mapId, "order", order.set ? order.CStr() : "");
    DsMap_AddString(mapId, "receipt", receipt.set ? receipt.CStr() : "");
    DsMap_AddString(mapId, "payload", payload.set ? payload.CStr() : "");
    DsMap_AddString(mapId, "token", token.set ? token.CStr() : "");
    DsMap_AddReal(mapId, "status", state);
    DsMap_AddReal(mapId, "time", time);
    DsMap_AddReal(mapId, "response", response);
}

int32_t IAPMessage::ToMap() const
{
    const int32_t id = DsMap_CreateFromTriples(0);
    if (CDS_Map* map = DsMap_GetById(id))
        for (const Entry& e : entries) map->AddRealOrString(e.key.c_str(), e.real, e.isText ? e.text.c_str() : nullptr);
    return id;
}

// --- Tables ----------------------------------------------------------------------------------------
IAPStoreState IAP_State()
{
    return g_Iap.state;
}

int32_t IAP_ProductCount()
{
    return int32_t(g_Iap.products.size());
}

IAPProduct* IAP_Product(int32_t index)
{
    return index >= 0 && index < IAP_ProductCount() ? g_Iap.products[size_t(index)].get() : nullptr;
}

int32_t IAP_PurchaseCount()
{
    return int32_t(g_Iap.purchases.size());
}

IAPPurchase* IAP_Purchase(int32_t index)
{
    return index >= 0 && index < IAP_PurchaseCount() ? g_Iap.purchases[size_t(index)].get() : nullptr;
}

int32_t IAP_FindProduct(const char* id)
{
    if (id == nullptr) return -1;
    for (int32_t i = 0; i < IAP_ProductCount(); ++i)
        if (g_Iap.products[size_t(i)]->id.set && g_Iap.products[size_t(i)]->id.text == id) return i;
    return -1;
}

int32_t IAP_FindPurchase(const char* order)
{
    if (order == nullptr) return -1;
    for (int32_t i = 0; i < IAP_PurchaseCount(); ++i)
        if (IAPPurchase* p = IAP_Purchase(i); p && p->order.set && p->order.text == order) return i;
    return -1;
}

int32_t IAP_FindOwnedPurchase(const char* productId)
{
    if (productId == nullptr) return -1;
    for (int32_t i = 0; i < IAP_PurchaseCount(); ++i)
        if (IAPPurchase* p = IAP_Purchase(i); p && p->product.set && p->product.text == productId && p->state == 0)
            return i;
    return -1;
}

int32_t IAP_AppendProduct()
{
    g_Iap.products.push_back(std::make_unique<IAPProduct>());
    return IAP_ProductCount() - 1;
}

int32_t IAP_NewPurchase()
{
    for (size_t i = 0; i < g_Iap.purchases.size(); ++i)
        if (!g_Iap.purchases[i])
        {
            g_Iap.purchases[i] = std::make_unique<IAPPurchase>();
            return int32_t(i);
        }
    g_Iap.purchases.push_back(std::make_unique<IAPPurchase>());
    return IAP_PurchaseCount() - 1;
}

int32_t IAP_DeferredCount()
{
    return int32_t(g_Iap.deferred.size());
}

void IAP_Reset()
{
    g_Iap.state = IAP_NOT_ACTIVATED;
    g_Iap.products.clear();
    g_Iap.purchases.clear();
    g_Iap.deferred.clear();
    g_Iap.events.clear();
    g_Iap.dataMapId = -1;
}

int32_t IAP_GetDataMapId()
{
    return g_Iap.dataMapId;
}

// --- Requests --------------------------------------------------------------------------------------
namespace
{
double RequestReal(const IAPMessage& m, const char* key)
{
    for (const IAPMessage::Entry& e : m.entries)
        if (e.key == key) return e.isText ? 0 : e.real;
    return -1;
}

const char* RequestText(const IAPMessage& m, const char* key)
{
    for (const IAPMessage::Entry& e : m.entries)
        if (e.key == key) return e.isText ? e.text.c_str() : nullptr;
    return nullptr;
}
} // namespace

void IAP_ExecuteRequest(const IAPMessage& request)
{
    switch (Real_TruncToInt32OrMin(RequestReal(request, "type")))
    {
    case IAP_REQ_ACTIVATE:
        g_Iap.state = IAP_ACTIVATING;
        IAPStore_Activate();
        break;
    case IAP_REQ_PURCHASE:
        g_Iap.state = IAP_BUSY;
        IAPStore_Purchase(RequestText(request, "product"), RequestText(request, "payload"),
                          Real_TruncToInt32OrMin(RequestReal(request, "purchaseIndex")));
        break;
    case IAP_REQ_CONSUME:
        g_Iap.state = IAP_BUSY;
        IAPStore_Consume(RequestText(request, "product"));
        break;
    case IAP_REQ_DETAILS:
        g_Iap.state = IAP_BUSY;
        IAPStore_RequestDetails(RequestText(request, "product"));
        break;
    case IAP_REQ_RESTORE:
        g_Iap.state = IAP_RESTORING;
        IAPStore_Restore();
        break;
    default:
        g_Iap.state = IAP_AVAILABLE;
        break;
    }
}

void IAP_DispatchRequest(const IAPMessage& request, bool isActivate)
{
    switch (g_Iap.state)
    {
    case IAP_NOT_ACTIVATED:
    case IAP_UNAVAILABLE:
        if (isActivate) IAP_ExecuteRequest(request);
        else DebugConsole->Output("BILLING: Request ignored; Store is not available\n");
        break;
    case IAP_ACTIVATING:
    case IAP_BUSY:
        DebugConsole->Output("BILLING: Request deferred, store isn't available right now\n");
        g_Iap.deferred.push_back(request);
        break;
    case IAP_AVAILABLE:
        if (isActivate) DebugConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
        else IAP_ExecuteRequest(request);
        break;
    case IAP_RESTORING:
        break; // dropped without a message
    }
}

// --- Events ----------------------------------------------------------------------------------------
void IAP_PostEvent(const IAPMessage& event)
{
    Mutex& mutex = EventMutex();
    mutex.Lock();
    g_Iap.events.push_back(event);
    mutex.Unlock();
}

void IAP_PostStatusEvent(int32_t status)
{
    IAP_PostEvent(IAPMessage().Real("type", IAP_EV_STATUS).Real("status", status));
}

void IAP_HandleEvent(int32_t mapId)
{
    const Value* typeValue = MapValue(mapId, "type");
    if (!IsNumber(typeValue)) return;
    const int32_t type = Real_TruncToInt32OrMin(Value_AsReal(*typeValue));
    switch (type)
    {
    case IAP_EV_STATUS:
    {
        const Value* status = MapValue(mapId, "status");
        if (!IsNumber(status) || Value_AsReal(*status) != 0)
        {
            g_Iap.state = IAP_UNAVAILABLE;
            return;
        }
        break;
    }
    case IAP_EV_PRODUCT:
        OnProductEvent(mapId);
        if (g_Iap.state == IAP_ACTIVATING) return;
        break;
    case IAP_EV_PURCHASE:
        OnPurchaseEvent(mapId);
        if (g_Iap.state == IAP_ACTIVATING || g_Iap.state == IAP_RESTORING) return;
        break;
    case IAP_EV_CONSUME:
        OnConsumeEvent(mapId);
        break;
    case IAP_EV_RESTORED:
        break;
    default:
        return;
    }
    g_Iap.state = IAP_AVAILABLE;
    if (!g_Iap.deferred.empty())
    {
        const IAPMessage next = g_Iap.deferred.front();
        g_Iap.deferred.pop_front();
        DebugConsole->Output("BILLING: Executing deferred request=%d\n",
                             Real_TruncToInt32OrMin(RequestReal(next, "type")));
        IAP_ExecuteRequest(next);
    }
}

void IAP_ProcessEvents()
{
    Mutex& mutex = EventMutex();
    mutex.Lock();
    std::vector<IAPMessage> events;
    events.swap(g_Iap.events);
    mutex.Unlock();
    for (const IAPMessage& event : events)
    {
        const int32_t mapId = event.ToMap();
        IAP_HandleEvent(mapId);
        g_Iap.dataMapId = mapId;
        Events_IAP();
        if (DsMap_GetById(mapId)) DsMap_Destroy(mapId);
    }
}
