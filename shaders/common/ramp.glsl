// The colour ramp lookup shared by the block-model modules. Before including, declare the uniform block and
// define RAMP_STOPS (the array of 32 ColorStop) and RAMP_COUNT (the stop count carried in a float lane).

// A value lies below a stop when it is smaller than the boundary, or equal to an inclusive boundary.
bool ramp_below(float t, int s) {
    vec4 p = RAMP_STOPS[s].pos;
    return t < p.x || (p.z > 0.5 && t <= p.x);
}

vec4 ramp_color(float t) {
    int count = clamp(int(RAMP_COUNT + 0.5), 1, 32);
    int last = count - 1;
    bool interpolate = RAMP_STOPS[0].pos.y > 0.5;
    if (!ramp_below(t, last)) return RAMP_STOPS[last].color;  // also every NaN
    for (int i = 1; i < count; ++i) {
        if (ramp_below(t, i)) {
            if (!interpolate) return RAMP_STOPS[i - 1].color;
            float lo = RAMP_STOPS[i - 1].pos.x;
            float span = RAMP_STOPS[i].pos.x - lo;
            float f = span > 1e-6 ? (t - lo) / span : 0.0;
            return mix(RAMP_STOPS[i - 1].color, RAMP_STOPS[i].color, clamp(f, 0.0, 1.0));
        }
    }
    return RAMP_STOPS[last].color;
}
