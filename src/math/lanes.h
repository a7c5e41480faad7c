#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four floats worked on side by side. Each lane rounds exactly as a lone
// float operation would (one IEEE single operation per lane, nothing fused),
// so a computation in lanes gives, lane for lane, the bits of the same
// computation done one float at a time; the point is that four square roots
// or divisions go through the divider together. A LaneMask holds one
// comparison's answer per lane. Without SSE2 the lanes are plain floats.
#if defined(__SSE2__)
struct Lanes {
    __m128 v;
};
struct LaneMask {
    __m128 v;
};

inline Lanes lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline Lanes splat(float a) { return {_mm_set1_ps(a)}; }
// The four floats from p on (any alignment).
inline Lanes loadLanes(const float* p) { return {_mm_loadu_ps(p)}; }
inline void storeLanes(Lanes a, float* out) { _mm_storeu_ps(out, a.v); }
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes operator/(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }
inline Lanes squareRoot(Lanes a) { return {_mm_sqrt_ps(a.v)}; }
// The sign flipped, as unary minus does it.
inline Lanes negated(Lanes a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline float lane(Lanes a, int i) {
    alignas(16) float out[4];
    _mm_store_ps(out, a.v);
    return out[i];
}
// Turns four rows of four into four columns: afterwards a holds lane 0 of
// the four, b lane 1, and so on.
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

// Comparisons as the float operators have them: false where either is NaN.
inline LaneMask operator<(Lanes a, Lanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline LaneMask operator<=(Lanes a, Lanes b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline LaneMask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline LaneMask operator>=(Lanes a, Lanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline LaneMask operator==(Lanes a, Lanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline LaneMask operator&(LaneMask a, LaneMask b) { return {_mm_and_ps(a.v, b.v)}; }
inline LaneMask operator|(LaneMask a, LaneMask b) { return {_mm_or_ps(a.v, b.v)}; }
inline LaneMask operator~(LaneMask a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
// Lane by lane: ifTrue where the mask holds, ifFalse elsewhere.
inline Lanes select(LaneMask mask, Lanes ifTrue, Lanes ifFalse) {
    return {_mm_or_ps(_mm_and_ps(mask.v, ifTrue.v), _mm_andnot_ps(mask.v, ifFalse.v))};
}
inline bool any(LaneMask mask) { return _mm_movemask_ps(mask.v) != 0; }
// Bit i set where lane i of the mask holds: one instruction.
inline unsigned laneBits(LaneMask mask) { return static_cast<unsigned>(_mm_movemask_ps(mask.v)); }
#else
struct Lanes {
    float v[4];
};
struct LaneMask {
    bool v[4];
};

inline Lanes lanes(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline Lanes splat(float a) { return {{a, a, a, a}}; }
inline Lanes loadLanes(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void storeLanes(Lanes a, float* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = a.v[i];
    }
}
template <typename Op>
Lanes eachLane(Lanes a, Lanes b, Op op) {
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
template <typename Op>
LaneMask eachMask(Lanes a, Lanes b, Op op) {
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
inline Lanes operator+(Lanes a, Lanes b) {
    return eachLane(a, b, [](float p, float q) { return p + q; });
}
inline Lanes operator-(Lanes a, Lanes b) {
    return eachLane(a, b, [](float p, float q) { return p - q; });
}
inline Lanes operator*(Lanes a, Lanes b) {
    return eachLane(a, b, [](float p, float q) { return p * q; });
}
inline Lanes operator/(Lanes a, Lanes b) {
    return eachLane(a, b, [](float p, float q) { return p / q; });
}
inline Lanes squareRoot(Lanes a) {
    return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}};
}
inline Lanes negated(Lanes a) { return {{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}}; }
inline float lane(Lanes a, int i) { return a.v[i]; }
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    Lanes* rows[4] = {&a, &b, &c, &d};
    float m[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            m[k][r] = rows[r]->v[k];
        }
    }
    for (int r = 0; r < 4; ++r) {
        *rows[r] = loadLanes(m[r]);
    }
}

inline LaneMask operator<(Lanes a, Lanes b) {
    return eachMask(a, b, [](float p, float q) { return p < q; });
}
inline LaneMask operator<=(Lanes a, Lanes b) {
    return eachMask(a, b, [](float p, float q) { return p <= q; });
}
inline LaneMask operator>(Lanes a, Lanes b) {
    return eachMask(a, b, [](float p, float q) { return p > q; });
}
inline LaneMask operator>=(Lanes a, Lanes b) {
    return eachMask(a, b, [](float p, float q) { return p >= q; });
}
inline LaneMask operator==(Lanes a, Lanes b) {
    return eachMask(a, b, [](float p, float q) { return p == q; });
}
inline LaneMask operator&(LaneMask a, LaneMask b) {
    return {{a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3]}};
}
inline LaneMask operator|(LaneMask a, LaneMask b) {
    return {{a.v[0] || b.v[0], a.v[1] || b.v[1], a.v[2] || b.v[2], a.v[3] || b.v[3]}};
}
inline LaneMask operator~(LaneMask a) { return {{!a.v[0], !a.v[1], !a.v[2], !a.v[3]}}; }
inline Lanes select(LaneMask mask, Lanes ifTrue, Lanes ifFalse) {
    Lanes out;
    for (int i = 0; i < 4; ++i) {
        out.v[i] = mask.v[i] ? ifTrue.v[i] : ifFalse.v[i];
    }
    return out;
}
inline bool any(LaneMask mask) { return mask.v[0] || mask.v[1] || mask.v[2] || mask.v[3]; }
inline unsigned laneBits(LaneMask mask) {
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= mask.v[i] ? 1u << i : 0u;
    }
    return bits;
}
#endif
// All four bits of laneBits.
constexpr unsigned allLaneBits = 0xFu;
