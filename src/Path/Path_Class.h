// Path_Class: the path object CPath. A path keeps its control points (x, y, speed factor in
// percent) and, rebuilt after every change, a dense polyline of computed points with each point's
// distance from the start; positions along the path are read from that polyline by a fraction
// 0..1 of its length. Arithmetic is single precision where the stored points are, with half-sums
// and curve midpoints formed in double and rounded to float. Depends on the memory manager and,
// for drawing, on the user-primitive calls of the graphics area.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

struct PathControlPoint
{
    float x, y, speed;
};

struct PathPoint
{
    float x, y, speed, distance;
};

class CPath
{
  public:
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Outside 0..count-1: the fixed point (0, 0, 1).
    PathControlPoint GetPoint(int32_t index) const;
    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Frees both point arrays; kind, closed flag and precision stay.
    void ClearPoints();

    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetNumber() const { return m_count; }
    float GetLength() const { return m_length; }
    int32_t GetComputedCount() const { return m_computedCount; }
    const PathPoint* GetComputed() const { return m_computed; }

    // Position, speed at fraction t of the length.
    PathPoint GetPosition(double t) const;
    float GetX(double t) const { return GetPosition(t).x; }
    float GetY(double t) const { return GetPosition(t).y; }
    float GetSpeed(double t) const { return GetPosition(t).speed; }

    void Shift(float dx, float dy);
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float xscale, float yscale);
    void Reverse();
    void Append(const CPath* other);
    void Assign(const CPath* other);
    void GetCenter(float& x, float& y) const;

    // Vertices a drawing of this path uses: its length / 4 rounded half to even.
    int32_t DrawVertexCount() const;
    void Draw(float x, float y, bool absolute) const;

    // Fills kind, closed, precision and control points from a PATH record (bounds-checked
    // against the loaded game data); false when the record does not fit it.
    bool LoadFromData(const uint8_t* record, const uint8_t* base);
    // The same from a record of known size (tests and the loader share it).
    bool LoadFromRecord(const uint8_t* record, uint32_t available);

  private:
    void Recompute();
    void ComputeStraight();
    void ComputeSmooth();
    void ComputeLength();
    void SubdivideCurve(int32_t depth, const PathControlPoint& q0, const PathControlPoint& q1,
                        const PathControlPoint& q2);
    void AddComputed(const PathControlPoint& p);
    void EnsureControl(int32_t need, int32_t growTo);
    void ShiftRaw(float dx, float dy);

    int32_t m_controlCapacity = 0;
    PathControlPoint* m_points = nullptr;
    int32_t m_computedCapacity = 0;
    PathPoint* m_computed = nullptr;
    int32_t m_count = 0;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    int32_t m_computedCount = 0;
    float m_length = 0.0f;
};
