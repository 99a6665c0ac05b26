// Function_IAP: the iap_* built-ins over the in-app purchase layer (IAP_Main).
#include "IAP/IAP_Main.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/Support_Json.h"

#include <cstdio>

namespace
{
// Callers store their failure answer in result before they call this, so a wrong count leaves that
// answer in place behind the message.
bool CountIs(int argc, int expected)
{
    if (argc == expected) return true;
    Error_ReportRuntime("Illegal argument count", false);
    return false;
}

// Null means "not a String"; a String without a buffer reads as "". Callers can therefore use the
// pointer as a kind test. The pointer is borrowed from the value and must not outlive it.
const char* Text(const Value& v)
{
    return v.Kind() == VALUE_STRING ? (v.str ? v.str : "") : nullptr;
}

// A product argument: a Real index (rounded) or a String id; -1 when none matches.
int32_t ProductArg(const Value& v)
{
    if (const char* id = Text(v)) return IAP_FindProduct(id);
    if (v.Kind() != VALUE_REAL) return -1;
    // An index of 1.6 asks for product 2. The lookup doubles as the range test, so an index
    // without a product becomes -1.
    const int32_t index = Real_ToInt32Round(v.real);
    return IAP_Product(index) ? index : -1;
}

// Each list item is the id of a map that describes one product. The maps stay with the script:
// nothing here clears or destroys them. An unknown list registers nothing.
void RegisterFromList(int32_t listId)
{
    CDS_List* list = DsListTable.Get(listId);
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Size(); ++i)
    {
        const Value* item = list->GetItem(i);
        const double id = item ? Value_AsReal(*item) : -1;
        // Written as a negated test so that NaN is dropped as well; "id < 0" would let it through.
        // A missing item has been given -1 and is skipped here too.
        if (!(id >= 0)) continue;
        // The product is appended after the id has passed the test, so a skipped item leaves no
        // blank product behind.
        IAP_Product(IAP_AppendProduct())->FromMap(Real_TruncToInt32OrMin(id));
    }
}

// JSON text: each member is a product named by its key; a member holding an object fills it.
void RegisterFromJson(const Value& text)
{
    const int32_t decoded = Json_Decode(text);
    CDS_Map* map = DsMap_GetById(decoded);
    if (map == nullptr) return;
    for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
    {
        // Appended before the value is looked at: a member such as "gold": 5 still makes a
        // product, with its id and nothing else.
        IAPProduct* p = IAP_Product(IAP_AppendProduct());
        if (const char* key = Text(n->entry.key)) p->id.Set(key);
        // Only a nested object is a map reference; a plain number in the text is no map id.
        if ((n->entry.value.kind & VALUE_FLAG_NESTED_MAP) && n->entry.value.Kind() == VALUE_REAL &&
            n->entry.value.real >= 0)
            p->FromMap(Real_TruncToInt32OrMin(n->entry.value.real));
    }
    // The decoded map is a working copy of this function, so it is emptied and destroyed once the
    // products are filled.
    DsMap_Clear(decoded);
    DsMap_Destroy(decoded);
}

// A Real is the id of a list of maps and a String is JSON text. Another kind registers nothing,
// yet the activation request still goes out.
void F_IapActivate(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_REAL) RegisterFromList(Real_TruncToInt32OrMin(args[0].real));
    else if (args[0].Kind() == VALUE_STRING) RegisterFromJson(args[0]);
    // Sent after the registration, so the products are already in the table when the request is
    // handled.
    IAP_DispatchRequest(IAPMessage().Real("type", IAP_REQ_ACTIVATE), true);
}

void F_IapStatus(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, IAP_State());
}

// The product id of iap_acquire and iap_consume: a String, or the message naming the built-in.
const char* ProductIdArg(const Value& v, const char* builtin)
{
    if (const char* id = Text(v)) return id;
    char message[128];
    std::snprintf(message, sizeof message, "Illegal argument to %s() - product_id must be a string", builtin);
    Error_ReportRuntime(message, false);
    return nullptr;
}

// Answers the index of the new purchase record, or -1 when the arguments are wrong or the product
// is unknown. An index says that a request was sent, not that the purchase succeeded.
void F_IapAcquire(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2)) return;
    const char* id = ProductIdArg(args[0], "iap_acquire");
    if (id == nullptr) return;
    const int32_t product = IAP_FindProduct(id);
    if (product < 0)
    {
        DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", id);
        return;
    }
    // The record has to exist before the request is sent, because the message carries its index.
    const int32_t purchase = IAP_NewPurchase();
    IAP_Purchase(purchase)->product.Set(IAP_Product(product)->id.CStr());
    // A payload that is not a String is sent as "" and does not stop the purchase.
    IAP_DispatchRequest(IAPMessage()
                            .Real("type", IAP_REQ_PURCHASE)
                            .Text("product", id)
                            .Text("payload", Text(args[1]) ? Text(args[1]) : "")
                            .Real("purchaseIndex", purchase),
                        false);
    Value_SetReal(result, purchase);
}

// The answer is 0 on each path, the sent request included, so a script cannot tell from it whether
// the consume went through.
void F_IapConsume(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 1)) return;
    const char* id = ProductIdArg(args[0], "iap_consume");
    if (id == nullptr) return;
    if (IAP_FindProduct(id) < 0)
    {
        DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", id);
        return;
    }
    IAP_DispatchRequest(IAPMessage().Real("type", IAP_REQ_CONSUME).Text("product", id), false);
}

void F_IapIsPurchased(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 1)) return;
    const IAPProduct* p = IAP_Product(ProductArg(args[0]));
    // A String is looked up as it stands, even if no product carries that id. A Real goes by way
    // of the product table: 0 becomes the id of product 0.
    const char* id = Text(args[0]) ? Text(args[0]) : (p ? p->id.CStr() : nullptr);
    Value_SetReal(result, IAP_FindOwnedPurchase(id) >= 0 ? 1 : 0);
}

// Appends to the list and keeps what it already holds. With an empty list, item i is the id of
// product i.
void F_IapEnumerateProducts(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    if (!CountIs(argc, 1)) return;
    CDS_List* list = DsListTable.Get(Real_ToInt32Round(Value_AsReal(args[0])));
    if (list == nullptr)
    {
        Error_ReportRuntime(kDsBadIdMessage, false);
        return;
    }
    for (int32_t i = 0; i < IAP_ProductCount(); ++i)
    {
        Value id;
        // A product without an id still adds "", which keeps the list positions in step with the
        // product indices.
        Value_SetString(id, IAP_Product(i)->id.set ? IAP_Product(i)->id.CStr() : "");
        list->Add(id);
        Value_Release(id);
    }
}

void F_IapRestoreAll(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetUndefined(result);
    IAP_DispatchRequest(IAPMessage().Real("type", IAP_REQ_RESTORE), false);
}

void F_IapProductDetails(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    const int32_t index = ProductArg(args[0]);
    IAPProduct* p = IAP_Product(index);
    if (p == nullptr) return;
    // A product not yet verified also asks the store for its details. The map is filled right
    // after the dispatch, with whatever the product holds at that point.
    if (!p->verified) IAP_DispatchRequest(IAPMessage().Real("type", IAP_REQ_DETAILS).Text("product", p->id.CStr()), false);
    p->ToMap(Real_ToInt32Round(Value_AsReal(args[1])));
    Value_SetReal(result, 1);
}

void F_IapPurchaseDetails(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    // A String goes through the purchase search; anything else is rounded to a purchase index, the
    // number that iap_acquire answers.
    const int32_t index = Text(args[0]) ? IAP_FindPurchase(Text(args[0])) : Real_ToInt32Round(Value_AsReal(args[0]));
    const IAPPurchase* p = IAP_Purchase(index);
    if (p == nullptr) return;
    p->ToMap(Real_ToInt32Round(Value_AsReal(args[1])));
    Value_SetReal(result, 1);
}

// Five old names share this handler, so a script that still calls them gets the message.
void F_IapRetired(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, 0);
    Error_Show("IAP routine has been deprecated", true);
}

struct Entry
{
    const char* name;
    BuiltinHandler handler;
    // The argument count given at registration. For handlers that call CountIs it must match the
    // count they test.
    int32_t args;
};

const Entry kIapBuiltins[] = {
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 2},
    {"iap_consume", F_IapConsume, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"iap_product_details", F_IapProductDetails, 2},
    {"iap_purchase_details", F_IapPurchaseDetails, 2},
    {"iap_store_status", F_IapStatus, 0},
    {"iap_event_queue", F_IapRetired, 0},
    {"iap_product_status", F_IapRetired, 1},
    {"iap_is_downloaded", F_IapRetired, 1},
    {"iap_product_files", F_IapRetired, 2},
    {"iap_files_purchased", F_IapRetired, 0},
};
} // namespace

// Adding a built-in takes a handler and a row in the table; this loop picks it up.
void IAPFunctions_Register()
{
    for (const Entry& e : kIapBuiltins) Code_Function_Add(e.name, e.handler, e.args);
}
