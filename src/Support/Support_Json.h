// Support_Json: conversion between JSON text and nested ds_map / ds_list containers.
// Objects become maps, arrays lists; nested ones are Real ids marked VALUE_FLAG_NESTED_MAP /
// VALUE_FLAG_NESTED_LIST, owned by their container. Plain texts are read by our own reader,
// everything else by json-c (Linux/JsonM.cpp); the printing is ours, in the runner's fixed text
// form. Main thread only.
#pragma once
#include "Code/Code_Value.h"

#include <cstddef>
#include <cstdint>

// The parser refuses a text whose containers nest deeper than this (json-c's own depth limit),
// so hostile nesting costs neither the stack nor unbounded time; the printer writes any depth.
constexpr int kJsonMaxDepth = 128;

// The plain reader (Support_JsonRead.cpp): builds the containers straight from text that keeps
// to the part of JSON where json-c's reading is known exactly; the ids come out as json-c's path
// gives them. The new map (the text's object, or with wrapDefault a map whose member "default"
// holds the text's array), or -1 with nothing created and the id tables as they were, when the
// text is not plain in that sense or not of that shape: json-c then decides.
int32_t JsonText_ReadPlain(const char* text, bool wrapDefault);
// The same through json-c alone (the text must be an object): what the plain reader answers
// whenever it takes a text.
int32_t JsonText_ReadLibrary(const char* text);

// Parses text that must be a JSON object. mapId < 0: the members go into a new map whose id is
// the result (-1 when the text is no object, nothing created). mapId >= 0: the members are added
// to that map and the result is -1.
int32_t JsonText_DecodeInto(const char* text, int32_t mapId);
// The script's json_decode: reals and texts that are not objects are wrapped as the member
// "default" first (see JsonM.cpp). The new map's id, or -1.
int32_t Json_Decode(const Value& argument);

enum class JsonNumbers
{
    Printf,  // "%lf": six decimals, as scripts have always seen them
    Exact,   // "%.17g" (negative zero as -0.0), NaN, Infinity, -Infinity: read back to the same double
};
// The JSON text of the map into `out` (a new string; `out` is overwritten, not released), its
// nested lists, maps and arrays to any depth. An id that names no map leaves `out` unchanged and
// answers false; so does a map with a list, map or array inside itself, which has no JSON text
// (an error says so: writing null in its place would lose data without a word), and a map whose
// text would pass TEXT_LENGTH_MAX (the text bound's runtime error, as + gives). A text longer than
// the encoder's working buffer (4 MiB, kept between calls) is measured before more of it is
// written, so such a map is refused before any larger block is made: a container held at several
// places, written at each, is measured once. A quit signal during the measure answers false with
// no text and no error.
bool JsonText_EncodeMap(int32_t mapId, Value& out, JsonNumbers numbers = JsonNumbers::Printf);
// Test hook: the length JsonText_EncodeMap measures for a long map's text before writing it, exactly
// or within the bound it tries first (each number from its exponent alone, each text at six
// characters a byte); SIZE_MAX when the measure refuses the text or there is no such map.
size_t JsonText_MeasureForTest(int32_t mapId, JsonNumbers numbers, bool bounded);
