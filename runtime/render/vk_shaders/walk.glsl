// The console's rasterization rules, evaluated per pixel so that the card covers exactly the
// pixels the software rasterizer covers and gives them its colours and texel coordinates.
// Triangles: rows from the top vertex to the bottom one (exclusive), each row's span from the
// edges' x rounded up, attributes from the triangle's plane at the pixel (colours truncated,
// texel coordinates rounded to the nearest texel). Lines: the major axis stepped one pixel at
// a time, the minor one rounded as the console's line walk does. Positions are native; p is the scaled pixel.
// Pixels left of the VRAM origin (margins of a wide surface) have negative coordinates.
int floor_div(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
ivec2 floor_div(ivec2 n, int d) { return ivec2(floor_div(n.x, d), floor_div(n.y, d)); }
int ceil_div(int n, int d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }
int edge_at(ivec2 a, ivec2 b, int y) {
    int dy = b.y - a.y;
    if (dy <= 0) return a.x;
    return a.x + ceil_div((b.x - a.x) * (y - a.y), dy);
}
// The corners sorted from the top row down (stable), done once per vertex: order is the same at
// any scale, so the walk below takes them as top T, middle M and bottom B.
void walk_sort(inout ivec2 v0, inout ivec2 v1, inout ivec2 v2, inout vec3 c0, inout vec3 c1, inout vec3 c2,
               inout vec2 t0, inout vec2 t1, inout vec2 t2) {
    if (v1.y < v0.y) { ivec2 a = v0; v0 = v1; v1 = a; vec3 b = c0; c0 = c1; c1 = b; vec2 d = t0; t0 = t1; t1 = d; }
    if (v2.y < v1.y) { ivec2 a = v1; v1 = v2; v2 = a; vec3 b = c1; c1 = c2; c2 = b; vec2 d = t1; t1 = t2; t2 = d; }
    if (v1.y < v0.y) { ivec2 a = v0; v0 = v1; v1 = a; vec3 b = c0; c0 = c1; c1 = b; vec2 d = t0; t0 = t1; t1 = d; }
}
// False when the console leaves the pixel alone; else colour (5-bit steps) and u, v at it.
// The corners arrive sorted by walk_sort.
bool tri_walk(ivec2 p0, int S0, ivec2 v0, ivec2 v1, ivec2 v2, vec3 c0, vec3 c1, vec3 c2, vec2 t0, vec2 t1, vec2 t2,
              out vec3 col, out vec2 uv) {
    // The top-left scaled pixel of each native one is the one read back into CPU VRAM: it is
    // walked at native size, so that it takes exactly the console's value; the others follow
    // the walk at the surface's scale.
    ivec2 q0 = floor_div(p0, S0);
    bool corner = q0 * S0 == p0;
    int S = corner ? 1 : S0;
    ivec2 p = corner ? q0 : p0;
    ivec2 T = v0 * S, M = v1 * S, B = v2 * S;
    int y = p.y;
    if (y < T.y || y >= B.y) return false;
    bool upper = y < M.y;
    int xl = edge_at(T, B, y);
    int xs = upper ? edge_at(T, M, y) : edge_at(M, B, y);
    if (xl == xs) return false;
    int left = min(xl, xs), right = max(xl, xs);
    if (p.x < left || p.x >= right) return false;
    // The weights of the middle and bottom corners at the pixel, from integer products
    // (positions doubled to stay integers).
    ivec2 dm = M - T, db = B - T, d = 2 * (ivec2(p.x, y) - T), e = d - ivec2(S - 1);
    int area = dm.x * db.y - db.x * dm.y;
    float inv = area != 0 ? 0.5 / float(area) : 0.0;
    float wm = float(d.x * db.y - db.x * d.y) * inv, wb = float(dm.x * d.y - d.x * dm.y) * inv;
    vec3 c = c0 + (c1 - c0) * wm + (c2 - c0) * wb;
    col = vec3(clamp(ivec3(c + 1.0 / 16384.0), 0, 31));
    // Texel coordinates rounded to the nearest texel. A block's other pixels take theirs
    // (S - 1) / 2 pixels up and left of them, about the native pixel's position, as the
    // software rasterizer's scaled copy does.
    float tm = float(e.x * db.y - db.x * e.y) * inv, tb = float(dm.x * e.y - e.x * dm.y) * inv;
    uv = t0 + (t1 - t0) * tm + (t2 - t0) * tb + vec2(0.5 + 1.0 / 16384.0);
    // Inside the corners' texel range, which only scaled pixels could round past.
    uv = clamp(uv, min(min(t0, t1), t2), max(max(t0, t1), t2) + 0.99);
    return true;
}
bool line_walk(ivec2 p, int S, ivec2 a0, ivec2 a1, vec3 c0, vec3 c1, out vec3 col) {
    ivec2 q = floor_div(p, S);
    ivec2 d = a1 - a0;
    ivec2 ad = abs(d);
    ivec2 sg = ivec2(d.x < 0 ? -1 : 1, d.y < 0 ? -1 : 1);
    bool xmajor = ad.x >= ad.y;
    int a = xmajor ? ad.x : ad.y, b = xmajor ? ad.y : ad.x;
    int k = xmajor ? sg.x * (q.x - a0.x) : sg.y * (q.y - a0.y);
    if (k < 0 || k > a) return false;
    int n = a == 0 ? 0 : (2 * k * b + a) / (2 * a);
    if (xmajor ? q.y != a0.y + sg.y * n : q.x != a0.x + sg.x * n) return false;
    ivec3 i0 = ivec3(c0), dc = ivec3(c1) - i0;
    int steps = max(a, 1);
    col = vec3(i0 + (k * dc) / steps);
    return true;
}
