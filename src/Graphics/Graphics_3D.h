// 3D primitives and shapes: primitives built vertex by vertex and the ready-made shapes (block,
// cylinder, cone, ellipsoid, wall, floor) fill one list of NormalVertex records that goes, when the
// primitive ends, to the vertex batch or, while a model is being recorded, to the recorder node.
// A primitive longer than the list is drawn in pieces, carrying over what strips, fans and line
// strips need. Texture arguments are script texture handles. Main thread only.
#pragma once
#include "Graphics/Graphics_VertexBatch.h"

#include <cstdint>

struct RecorderNode;

// Where ended primitives go while a model is recorded (null: the batch).
extern RecorderNode* g_RecordingNode;
// Set whenever a vertex takes the draw colour (the model recorder reads and clears it).
extern bool g_Prim3DTookDrawColour;

void Prim3D_Reset();
void Prim3D_Begin(int kind, int32_t texture);
void Prim3D_End();
// Vertex forms: missing normals are 0, missing texture coordinates 0, a missing colour the draw
// colour. `colour` is a script colour.
void Prim3D_Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Prim3D_VertexColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                         uint32_t colour, double alpha);

// The open primitive: kind, vertex count, list and draw-colour marks (tests).
int Prim3D_Kind();
int Prim3D_Count();
const NormalVertex* Prim3D_Vertices();

void Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v);
void Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                     bool closed, int steps);
void Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                 bool closed, int steps);
void Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v,
                      int steps);
void Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v);
void Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float h, float v);
