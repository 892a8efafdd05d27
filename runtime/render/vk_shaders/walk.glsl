// The console's rasterization rules, evaluated per pixel so that the card covers exactly the
// pixels the software rasterizer covers and gives them its colours and texel coordinates.
// Triangles: rows from the top vertex to the bottom one (exclusive), each row's span from the
// edges' x rounded up, 8-bit colours and texel coordinates from the first corner's values, half a
// step up, plus the plane's steps with 12 fraction bits, truncated. Lines: walked from the left
// end in 32.32 fixed point as the console does. Positions are native; p is the scaled pixel.
// Pixels left of the VRAM origin (margins of a wide surface) have negative coordinates.
int floor_div(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
ivec2 floor_div(ivec2 n, int d) { return ivec2(floor_div(n.x, d), floor_div(n.y, d)); }
int ceil_div(int n, int d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }
// n / d truncated toward zero whatever the signs.
int tdiv(int n, int d) { int q = abs(n) / abs(d); return (n < 0) != (d < 0) ? -q : q; }
// The console's value of an attribute (aT, aM, aB at the sorted corners, aO at the first one)
// at doubled offset dp from the first corner on a surface of scale S: its steps have 12
// fraction bits, truncated; m moves the position back by m / 2 surface pixels. Products that
// pass 32 bits wrap and come back, as the value itself is small.
int console_attr(int aT, int aM, int aB, int aO, ivec2 dm, ivec2 db, int area, ivec2 dp, int m, int S) {
    if (area == 0) return aO;
    int gx = tdiv(((aM - aT) * db.y - (aB - aT) * dm.y) * 4096, area);
    int gy = tdiv(((aB - aT) * dm.x - (aM - aT) * db.x) * 4096, area);
    return floor_div(2 * S * (aO * 4096 + 2048) + gx * (dp.x - m) + gy * (dp.y - m), 2 * S * 4096);
}
int edge_at(ivec2 a, ivec2 b, int y) {
    int dy = b.y - a.y;
    if (dy <= 0) return a.x;
    return a.x + ceil_div((b.x - a.x) * (y - a.y), dy);
}
// The corners sorted from the top row down (stable), done once per vertex: order is the same at
// any scale, so the walk below takes them as top T, middle M and bottom B. Returns where the
// first corner went (0 top, 1 middle, 2 bottom), carried in the walk mode as mode + 4 x that.
int walk_sort(inout ivec2 v0, inout ivec2 v1, inout ivec2 v2, inout vec3 c0, inout vec3 c1, inout vec3 c2,
              inout vec2 t0, inout vec2 t1, inout vec2 t2) {
    ivec3 at = ivec3(0, 1, 2);
    if (v1.y < v0.y) { ivec2 a = v0; v0 = v1; v1 = a; vec3 b = c0; c0 = c1; c1 = b; vec2 d = t0; t0 = t1; t1 = d; at.xy = at.yx; }
    if (v2.y < v1.y) { ivec2 a = v1; v1 = v2; v2 = a; vec3 b = c1; c1 = c2; c2 = b; vec2 d = t1; t1 = t2; t2 = d; at.yz = at.zy; }
    if (v1.y < v0.y) { ivec2 a = v0; v0 = v1; v1 = a; vec3 b = c0; c0 = c1; c1 = b; vec2 d = t0; t0 = t1; t1 = d; at.xy = at.yx; }
    return at.x == 0 ? 0 : (at.y == 0 ? 1 : 2);
}
// False when the console leaves the pixel alone; else the 8-bit colour and u, v at it (whole
// texels). The corners arrive sorted by walk_sort with their 8-bit colours, `first` the first
// corner's place among them.
bool tri_walk(ivec2 p0, int S0, ivec2 v0, ivec2 v1, ivec2 v2, int first, vec3 c0, vec3 c1, vec3 c2, vec2 t0, vec2 t1,
              vec2 t2, out vec3 col, out vec2 uv) {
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
    // Attributes from the first corner, positions doubled to stay integers. Texel coordinates
    // of a block's other pixels are taken (S - 1) / 2 pixels up and left of them, about the
    // native pixel's position, and stay inside the corners' range, as the software
    // rasterizer's scaled copy takes them.
    ivec2 dm = v1 - v0, db = v2 - v0;
    int area = dm.x * db.y - db.x * dm.y;
    ivec2 o = first == 0 ? v0 : (first == 1 ? v1 : v2);
    ivec2 dp = 2 * (ivec2(p.x, y) - o * S);
    ivec3 cT = ivec3(c0), cM = ivec3(c1), cB = ivec3(c2);
    ivec3 cO = first == 0 ? cT : (first == 1 ? cM : cB);
    ivec3 c8;
    for (int k = 0; k < 3; ++k) c8[k] = clamp(console_attr(cT[k], cM[k], cB[k], cO[k], dm, db, area, dp, 0, S), 0, 255);
    col = vec3(c8);
    ivec2 uT = ivec2(t0), uM = ivec2(t1), uB = ivec2(t2);
    ivec2 uO = first == 0 ? uT : (first == 1 ? uM : uB);
    ivec2 iuv;
    for (int k = 0; k < 2; ++k) iuv[k] = console_attr(uT[k], uM[k], uB[k], uO[k], dm, db, area, dp, S - 1, S);
    if (S > 1) iuv = clamp(iuv, min(min(uT, uM), uB), max(max(uT, uM), uB));
    uv = vec2(iuv);
    return true;
}
// The console's line walk from the left end: max(|dx|, |dy|) steps, each position that end's
// plus k d / n in 32.32 fixed point (d / n rounded away from zero) from half a pixel less 2^-22
// (y from half a pixel when it steps downwards), so the minor position at step k is
// floor((n + 2 k d - bias) / (2 n)) with bias 1 for x and for y stepping upwards. The 8-bit
// colours step from the walk's first point by 12-bit steps, truncated, from half a step up; the
// colour out is in 5-bit steps.
bool line_walk(ivec2 p, int S, ivec2 a0, ivec2 a1, vec3 c0, vec3 c1, out vec3 col) {
    ivec2 q = floor_div(p, S);
    bool flip = a0.x > a1.x;
    ivec2 l = flip ? a1 : a0, d = (flip ? a0 : a1) - l;
    int n = max(abs(d.x), abs(d.y));
    bool xmajor = abs(d.x) >= abs(d.y);
    int k = xmajor ? q.x - l.x : (q.y - l.y) * (d.y < 0 ? -1 : 1);
    if (k < 0 || k > n) return false;
    int nn = max(n, 1);
    int md = xmajor ? d.y : d.x, bias = xmajor ? (d.y < 0 ? 1 : 0) : 1;
    int step = n > 0 ? floor_div(n + 2 * k * md - bias, 2 * nn) : 0;
    if ((xmajor ? q.y : q.x) != (xmajor ? l.y : l.x) + step) return false;
    ivec3 ca = ivec3(flip ? c1 : c0), cb = ivec3(flip ? c0 : c1);
    ivec3 g = ivec3(tdiv((cb.x - ca.x) * 4096, nn), tdiv((cb.y - ca.y) * 4096, nn), tdiv((cb.z - ca.z) * 4096, nn));
    col = vec3(clamp((ca * 4096 + 2048 + g * k) >> 12, 0, 255) >> 3);
    return true;
}
