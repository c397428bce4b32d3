// The colour ramp lookup shared by the block-model modules. Before including, declare the uniform block and
// define RAMP_STOPS (the array of 32 ColorStop) and RAMP_COUNT (the stop count carried in a float lane).

// A value lies below a stop when it is smaller than the boundary, or equal to an inclusive boundary.
bool ramp_below(float t, int s) {
    vec4 p = RAMP_STOPS[s].pos;
    return t < p.x || (p.z > 0.5 && t <= p.x);
}

// The stops are searched over the whole array with selects, not a loop bounded by the stop count nor a branch on
// the interpolate flag: a software driver that folds uniform values into its shaders would otherwise compile
// the shader again (and keep the code) every time the style's buffer is bound.
vec4 ramp_color(float t) {
    int count = clamp(int(RAMP_COUNT + 0.5), 1, 32);
    int last = count - 1;
    bool interpolate = RAMP_STOPS[0].pos.y > 0.5;
    if (!ramp_below(t, last)) return RAMP_STOPS[last].color;  // also every NaN
    // The first stop after the first that t lies below; `last` when there is none.
    int first = last;
    for (int i = 31; i >= 1; --i) {
        bool below = ramp_below(t, i);
        bool used = i < count;
        first = below && used ? i : first;
    }
    if (first < 1) return RAMP_STOPS[last].color;
    float lo = RAMP_STOPS[first - 1].pos.x;
    float span = RAMP_STOPS[first].pos.x - lo;
    float f = span > 1e-6 ? (t - lo) / span : 0.0;
    vec4 blended = mix(RAMP_STOPS[first - 1].color, RAMP_STOPS[first].color, clamp(f, 0.0, 1.0));
    return interpolate ? blended : RAMP_STOPS[first - 1].color;
}
