// The graphics recorder and 3D models. A model is a list of drawing commands (the 3D primitive
// and shape operations with their arguments); drawing it the first time with a texture value
// replays the commands into a recorder node, which keeps the vertices as triangle, line and point
// lists drawn from static device buffers from then on. The vertices that took the draw colour are
// marked beside the lists, so a draw in another colour recolours only them. Models save to and
// load from a text file. Main thread only.
#pragma once
#include "Graphics/Graphics_VertexBatch.h"

#include <cstdint>

struct RecorderList
{
    NormalVertex* vertices;
    bool* drawColour; // beside each vertex: it took the draw colour
    BatchVertexBuffer* device; // null until first drawn
    int count, capacity;
};

struct RecorderNode
{
    RecorderNode* next;
    RecorderNode* prev;
    uint32_t recordedColour; // the draw colour word the marked vertices hold (0: none took it)
    int32_t textureValue;
    RecorderList lists[3]; // triangles, lines, points
};

struct ModelCommand
{
    int32_t kind;     // 0..15
    uint32_t slot[10]; // float bits, or integers for colours, closed flags and steps
};

struct Model3D
{
    int32_t count, capacity;
    ModelCommand* commands;
    RecorderNode* first;
    RecorderNode* last;
    int32_t nodeCount;
};

void RecorderNode_AddPrimitive(RecorderNode* node, int kind, int count, const NormalVertex* vertices,
                               const bool* drawColour);
void RecorderNode_Draw(RecorderNode* node, float x, float y, float z);
void RecorderNode_Recolour(RecorderNode* node, uint32_t colourWord);
void RecorderNode_ReleaseDeviceBuffers(RecorderNode* node);

int32_t Model3D_Create();
Model3D* Model3D_Get(int32_t index);
void Model3D_Destroy(int32_t index);
void Model3D_Clear(int32_t index);
void Model3D_FreeAll();
// Appends a command; `values` are the ten slots as reals (integer slots converted by the kind).
void Model3D_AddCommand(int32_t index, int32_t kind, const double* values);
void Model3D_Draw(int32_t index, float x, float y, float z, int32_t texture);
bool Model3D_Save(int32_t index, const char* name);
// Parses model text (the file's bytes) into the model; false when it is not a model text.
bool Model3D_LoadText(int32_t index, const uint8_t* data, int32_t size);
// The texture value given, the model's file read from the save area first, then the program area.
bool Model3D_Load(int32_t index, const char* name);
// Which slots of a kind hold integers (bit n: slot n).
uint32_t Model3D_IntegerSlots(int32_t kind);
