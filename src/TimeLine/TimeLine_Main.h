// TimeLine_Main: the time-line table (time lines and their names by index), the advance rule of
// the time-line stage and the performing of one moment. A deleted time line leaves an empty slot;
// later indexes keep their time lines. While a moment runs, time lines and events that leave the
// table are kept until the outermost moment returns, so a moment may clear or delete its own
// time line. Main thread only.
#pragma once
#include "TimeLine/TimeLine_Class.h"

#include <cstdint>

class CInstance;

int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
// The time line, or null outside the table or for an empty slot. Do not keep it across a moment.
CTimeLine* TimeLine_Get(int32_t index);
// The slot's name, or "<undefined>".
const char* TimeLine_GetName(int32_t index);
// Appends an empty time line named "__newtimeline<index>"; returns its index.
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);

// Advances one instance's time line by its speed, performing the moments passed over.
void TimeLine_Advance(CInstance* instance);
