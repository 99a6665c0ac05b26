// IAP_Store: the store back-end of this platform. There is no store: activation answers at once
// that it is not available and the other operations do nothing. Tests install a back-end of their
// own that posts every kind of answer.
#include "IAP/IAP_Main.h"

namespace
{
const IAPStoreBackEnd* g_BackEnd = nullptr;
} // namespace

void IAPStore_SetBackEnd(const IAPStoreBackEnd* backEnd)
{
    g_BackEnd = backEnd;
}

void IAPStore_Activate()
{
    if (g_BackEnd) g_BackEnd->activate();
    else IAP_PostStatusEvent(-1);
}

void IAPStore_Purchase(const char* productId, const char* payload, int32_t purchaseIndex)
{
    if (g_BackEnd) g_BackEnd->purchase(productId, payload, purchaseIndex);
}

void IAPStore_Consume(const char* productId)
{
    if (g_BackEnd) g_BackEnd->consume(productId);
}

void IAPStore_RequestDetails(const char* productId)
{
    if (g_BackEnd) g_BackEnd->details(productId);
}

void IAPStore_Restore()
{
    if (g_BackEnd) g_BackEnd->restore();
}
