// The buffer built-ins' own state: the open asynchronous file group and its pending entries.
#pragma once

// Closes the open group and drops its pending entries (tests; a relaunched run).
void BufferAsyncGroup_Reset();
