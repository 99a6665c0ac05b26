// In-app purchases: the request machine through every store state with a test back-end that
// answers each request with its event, the platform's answer ("not available"), the product and
// purchase details, and the argument rules of the iap_* built-ins.
#include "../Function/BuiltinTestSupport.h"

#include "Function/Function_DS.h"
#include "IAP/IAP_Main.h"
#include "Run/Run_Hooks.h"
#include "Support/DS_List.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"
#include "Support/Support_Json.h"

#include <string>

namespace
{
std::string g_Calls;

int32_t Json(const std::string& text)
{
    return JsonText_DecodeInto(text.c_str(), -1);
}

// A store that answers every request at once with the event the request asks for.
const IAPStoreBackEnd kAnsweringStore = {
    [] {
        g_Calls += "activate;";
        IAP_PostStatusEvent(0);
    },
    [](const char* product, const char* payload, int32_t index) {
        g_Calls += std::string("purchase ") + product + " " + payload + " " + std::to_string(index) + ";";
        const std::string json = "{\"orderId\":\"order-1\",\"productId\":\"" + std::string(product) +
                                 "\",\"purchaseState\":0,\"purchaseTime\":4294967297,\"purchaseToken\":\"tok\","
                                 "\"response\":0,\"developerPayload\":\"" + payload + "\",\"PurchaseIndex\":" +
                                 std::to_string(index) + "}";
        IAP_PostEvent(IAPMessage().Real("type", IAP_EV_PURCHASE).Real("json", Json(json)));
    },
    [](const char* product) {
        g_Calls += std::string("consume ") + product + ";";
        const std::string json = "{\"productId\":\"" + std::string(product) + "\",\"token\":\"tok\",\"consumed\":\"TRUE\"}";
        IAP_PostEvent(IAPMessage().Real("type", IAP_EV_CONSUME).Real("json", Json(json)));
    },
    [](const char* product) {
        g_Calls += std::string("details ") + product + ";";
        const std::string json = "{\"productId\":\"" + std::string(product) +
                                 "\",\"title\":\"Gold\",\"price\":\"0.99\",\"type\":\"inapp\"}";
        IAP_PostEvent(IAPMessage().Real("type", IAP_EV_PRODUCT).Real("json", Json(json)));
    },
    [] {
        g_Calls += "restore;";
        IAP_PostEvent(IAPMessage().Real("type", IAP_EV_RESTORED));
    },
};

class IAPTest : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        DsTables_Reset();
        IAP_Reset();
        g_Calls.clear();
        Use(IAPFunctions_Register);
    }
    void TearDown() override
    {
        IAPStore_SetBackEnd(nullptr);
        IAP_Reset();
        DsTables_Reset();
        BuiltinTest::TearDown();
    }
    // A ds_list of two product maps.
    int32_t TwoProducts()
    {
        const int32_t list = DsList_Create();
        for (const char* id : {"gold", "silver"})
        {
            const int32_t map = DsMap_Create();
            DsMap_AddString(map, "id", id);
            DsMap_AddReal(map, "price", 1.5);
            DsList_AddInt64(list, map);
        }
        return list;
    }
    double Status() { return CallReal("iap_status", {}); }
};
} // namespace

TEST_F(IAPTest, ThisPlatformAnswersNotAvailable)
{
    ConsoleCapture console;
    // Before activation a purchase is refused, though its record is made.
    Call("iap_activate", {R(-5)}); // no list: registers nothing, still activates
    IAP_Reset();
    const int32_t list = TwoProducts();
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("p")}), -1); // no products yet
    EXPECT_EQ(console.Take(), "BILLING(R): Error, product gold does not exist\n");

    Call("iap_activate", {R(list)});
    EXPECT_EQ(IAP_ProductCount(), 2);
    EXPECT_EQ(IAP_Product(1)->price.text, "1.50");
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(Status(), 0);
    IAP_ProcessEvents();
    EXPECT_EQ(Status(), -1);
    EXPECT_GE(IAP_GetDataMapId(), 0);
    // With the store unavailable, activation runs again and fails again.
    Call("iap_activate", {R(-1)});
    EXPECT_EQ(Status(), 0);
    IAP_ProcessEvents();
    EXPECT_EQ(CallReal("iap_store_status", {}), -1);

    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("p")}), 0);
    EXPECT_EQ(console.Take(), "BILLING: Request ignored; Store is not available\n");
    EXPECT_EQ(IAP_Purchase(0)->state, -2);
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 0);
    EXPECT_EQ(CallReal("iap_acquire", {S("Gold"), S("p")}), -1); // ids match case-sensitively
    EXPECT_EQ(IAP_ProductCount(), 2);
}

TEST_F(IAPTest, EveryStateWithAnAnsweringStore)
{
    IAPStore_SetBackEnd(&kAnsweringStore);
    ConsoleCapture console;
    Call("iap_activate", {S("{\"gold\":{\"title\":\"Gold bar\"},\"silver\":3}")});
    ASSERT_EQ(IAP_ProductCount(), 2);
    EXPECT_EQ(IAP_Product(IAP_FindProduct("gold"))->title.text, "Gold bar");
    EXPECT_EQ(Status(), IAP_ACTIVATING);
    // While activating, requests wait.
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("dev")}), 0);
    EXPECT_EQ(console.Take(), "BILLING: Request deferred, store isn't available right now\n");
    EXPECT_EQ(IAP_DeferredCount(), 1);

    IAP_ProcessEvents(); // status 0: available, then the deferred purchase runs
    EXPECT_EQ(console.Take(), "BILLING: Executing deferred request=1\n");
    EXPECT_EQ(Status(), IAP_BUSY);
    EXPECT_EQ(g_Calls, "activate;purchase gold dev 0;");
    IAP_ProcessEvents(); // the purchase lands in its record
    EXPECT_EQ(Status(), IAP_AVAILABLE);
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 1);
    EXPECT_EQ(IAP_Purchase(0)->time, 1); // low 32 bits of the purchase time
    EXPECT_EQ(IAP_Purchase(0)->order.text, "order-1");
    const int32_t details = DsMap_Create();
    EXPECT_EQ(CallReal("iap_purchase_details", {S("order-1"), R(details)}), 1);
    Value key;
    Value_SetString(key, "token");
    EXPECT_STREQ(DsMap_GetById(details)->Find(key)->value.str, "tok");
    Value_Release(key);

    // An activation while available is refused; consuming invalidates the purchase.
    Call("iap_activate", {R(-1)});
    EXPECT_EQ(console.Take(), "BILLING: Activate request ignored; Store has already loaded\n");
    CallReal("iap_consume", {S("gold")});
    EXPECT_EQ(Status(), IAP_BUSY);
    IAP_ProcessEvents();
    EXPECT_EQ(console.Take(), "BILLING(R): Product gold has been consumed\nBILLING(R): Invalidating purchase 0\n");
    EXPECT_EQ(IAP_Purchase(0), nullptr);
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 0);
    EXPECT_EQ(CallReal("iap_acquire", {S("silver"), S("")}), 0); // the freed slot is reused
    IAP_ProcessEvents();

    // Details of an unverified product: filled at once, and a details request is sent.
    const int32_t map = DsMap_Create();
    EXPECT_EQ(CallReal("iap_product_details", {S("silver"), R(map)}), 1);
    EXPECT_EQ(DsMap_GetById(map)->Size(), 2); // "id" and "verified" 0
    IAP_ProcessEvents();
    EXPECT_TRUE(IAP_Product(IAP_FindProduct("silver"))->verified);
    EXPECT_EQ(IAP_Product(IAP_FindProduct("silver"))->price.text, "0.99");

    // Restoring drops every request until it ends.
    Call("iap_restore_all", {});
    EXPECT_EQ(Status(), IAP_RESTORING);
    CallReal("iap_acquire", {S("gold"), S("")});
    EXPECT_EQ(IAP_DeferredCount(), 0);
    IAP_ProcessEvents();
    EXPECT_EQ(Status(), IAP_AVAILABLE);
    EXPECT_EQ(g_Calls.substr(g_Calls.size() - 8), "restore;");
}

TEST_F(IAPTest, ArgumentRules)
{
    ConsoleCapture console;
    CallReal("iap_acquire", {R(1), S("p")});
    EXPECT_NE(TakeError().find("Illegal argument to iap_acquire() - product_id must be a string"), std::string::npos);
    CallReal("iap_consume", {R(1)});
    EXPECT_NE(TakeError().find("Illegal argument to iap_consume() - product_id must be a string"), std::string::npos);
    CallReal("iap_product_details", {S("x")});
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    Call("iap_enumerate_products", {R(77)});
    EXPECT_NE(TakeError().find("Data structure with index does not exist."), std::string::npos);
    const int32_t map = DsMap_Create();
    DsMap_AddReal(map, "keep", 1);
    EXPECT_EQ(CallReal("iap_product_details", {S("none"), R(map)}), 0);
    EXPECT_EQ(DsMap_GetById(map)->Size(), 1);
    Call("iap_activate", {R(TwoProducts())});
    const int32_t list = DsList_Create();
    Call("iap_enumerate_products", {R(list)});
    EXPECT_EQ(DsListTable.Get(list)->Size(), 2);
    EXPECT_STREQ(DsListTable.Get(list)->GetItem(1)->str, "silver");
    Call("iap_event_queue", {});
    EXPECT_STREQ(ErrorLast, "IAP routine has been deprecated");
    EXPECT_TRUE(ErrorAborted);
    TakeError();
}

TEST_F(IAPTest, EventsWithoutTypeOrUnknownChangeNothing)
{
    Call("iap_activate", {R(-1)});
    IAP_PostEvent(IAPMessage().Real("status", 0));
    IAP_PostEvent(IAPMessage().Real("type", 9));
    IAP_ProcessEvents();
    EXPECT_EQ(Status(), IAP_UNAVAILABLE); // only the platform's own status answer counted
}
