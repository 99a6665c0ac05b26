// Code objects (CCode): what the error reporter needs of them.
#pragma once

class CCode;

// The code's source text ("" when it has none, as in a compiled build).
const char* Code_GetSourceText(const CCode* code);
// True for statement code, false for an expression.
bool Code_IsStatement(const CCode* code);
