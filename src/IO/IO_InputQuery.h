// IO_InputQuery: the script dialogs. Modal ones (the input query, the question, the error dialog)
// block until answered; asynchronous ones are requests on the asynchronous request list that wait
// in a dialog queue and are shown one at a time, oldest first. A button completes the request;
// the next asynchronous stage delivers its result map as the dialog event (other 63) and shows
// the next queued dialog. Results are kept whole (no cut at a buffer size). Main thread only.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

constexpr int32_t DIALOG_EVENT_SUBTYPE = 63;

// Modal. Cancel answers false and leaves `result` alone; OK stores the text as a string.
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, Value& result);
bool ShowQuestionDialog(const char* caption, const char* text);

// Asynchronous: the new request's id.
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_GetLoginAsync(const char* userName, const char* password);

// What a dialog's button does to its request (and what tests press).
void DialogRequest_Complete(int32_t id, int32_t status, const char* text);
void DialogRequest_CompleteLogin(int32_t id, int32_t length, const char* text);
// The request whose dialog is open (-1 when none).
int32_t DialogQueue_OpenId();
// Forgets the queue and closes the open dialog unanswered (the requests themselves go with the
// asynchronous list, whose ids then start again: an old window must not answer a new request).
void DialogQueue_Clear();
