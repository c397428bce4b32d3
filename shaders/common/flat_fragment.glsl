// The fragment stage of the modules whose colour is decided per vertex: it returns the interpolated colour.
#if defined(ENTRY_fs_main)
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
