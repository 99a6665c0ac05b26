// The game's score variable (`score`), read by the high-score built-ins.
#pragma once

double Score_Get();
