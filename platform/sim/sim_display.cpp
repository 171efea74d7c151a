// The simulated display: the screen and the card's modes, the display object, memory
// surfaces with locking, fills, stretching and clipped copies, clippers, surface loss and
// fault injection.
#include <algorithm>
#include <cstring>

#include "platform/sim/sim_internal.h"

// Models DirectDraw in plain memory: one framebuffer stands for the screen, and display objects,
// surfaces and clippers are heap objects tracked in sets of live pointers. Each PLAT_ call first
// passes through the fault injector, then checks its handles against those sets, then its
// arguments and state, and only then acts. Pixel operations fetch a surface's current memory
// afresh, since the primary surface has none of its own and follows the screen through mode
// changes. A change of screen marks the live surfaces lost, and they refuse pixel work until
// restored.
struct PlatDirectDraw {
  uint32_t level = 0;
  PlatWindow window = nullptr;
};

struct PlatClipper {
  // A handle, not a resolved window: it is looked up again for each write, so moving or covering
  // the window takes effect without touching the clipper.
  PlatWindow window = nullptr;
};

struct Surface {
  bool primary = false;
  PlatSurfaceMemory memory = PlatSurfaceMemory::Any;
  // Stay 0 for the primary surface; memory_of gives the screen's current values instead, so read
  // sizes through it and not from here.
  int32_t width = 0, height = 0, pitch = 0;
  SimPixelFormat format{};
  std::vector<uint8_t> pixels;  // off-screen surfaces only; the primary uses the screen
  bool locked = false;
  // Set while a device context is lent out, between surface_take_dc and surface_return_dc; like a
  // lock, it makes the surface busy.
  bool dcOut = false;
  bool lost = false;
  // Not owned. Releasing the clipper clears this in every surface that holds it, so it cannot
  // dangle.
  PlatClipper* clipper = nullptr;
};

namespace sim {
namespace {

Screen theScreen;
SimPixelFormat desktopFormat = kSimRgb565;
int32_t desktopWidth = 1024, desktopHeight = 768;
std::vector<SimDisplayMode> cardModes;
// Indexed by format_slot. A mode set at that depth takes its format from here; the desktop has its
// own.
SimPixelFormat modeFormats[4];  // 8, 16, 24, 32 bits

// These sets own their objects: a release erases and deletes one, and reset_display deletes
// whatever is left.
std::set<PlatDirectDraw*> displays;
std::set<Surface*> surfaces;
std::set<PlatClipper*> clippers;
// The single primary surface allowed at a time, or none; releasing it makes room for the next.
Surface* livePrimary = nullptr;

// A pending fault: the code to answer and how many more calls it applies to. A count of 0 means
// none.
struct Fault {
  PlatResult code = 0;
  int count = 0;
};
Fault faults[int(SimDisplayOp::Count)];
int calls[int(SimDisplayOp::Count)];
int invalidHandleCalls = 0;

// Both callers must test for -1, the answer for a depth the card cannot have, before indexing
// modeFormats.
int format_slot(int32_t bpp) {
  switch (bpp) {
    case 8: return 0;
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return -1;
  }
}

void set_screen(int32_t width, int32_t height, const SimPixelFormat& format) {
  theScreen.width = width;
  theScreen.height = height;
  theScreen.format = format;
  // Rows are padded to a multiple of 4 bytes: 1023 pixels at 16 bits take 2046 bytes, and (2046 +
  // 3) & ~3 gives 2048.
  theScreen.pitch = ((width * int32_t(format.bpp) / 8) + 3) & ~3;
  // Clears the screen to zero and may move the buffer, so pixel pointers handed out earlier, by a
  // lock or by SIM_Screen, end here.
  theScreen.pixels.assign(size_t(theScreen.pitch) * size_t(height), 0);
}

// Only raises the flag. Off-screen memory, locks and attached clippers stay as they are.
void lose_all() {
  for (Surface* s : surfaces) s->lost = true;
}

}  // namespace

// Fills `count` pixels by doubling. For 5 pixels, one is written singly, then blocks of 1, 2 and 1
// are copied, with `done` going 1, 2, 4, 5. A block is never longer than what is already done, so
// source and destination of the memcpy do not overlap.
void put_raw_run(uint8_t* at, uint32_t bpp, uint32_t value, size_t count) {
  if (count == 0) return;
  put_raw(at, bpp, value);
  // Every further block is a copy of the pixels already written, twice as many each time.
  const size_t bytes = bpp / 8;
  for (size_t done = 1; done < count;) {
    const size_t n = std::min(done, count - done);
    std::memcpy(at + done * bytes, at, n * bytes);
    done += n;
  }
}

namespace {

// The desktop mode back, losing every surface when that changes the screen.
void restore_desktop() {
  // Comparing bytes is exact here because SimPixelFormat is four 32-bit fields with no padding
  // between them.
  const bool same = theScreen.width == desktopWidth && theScreen.height == desktopHeight &&
                    std::memcmp(&theScreen.format, &desktopFormat, sizeof desktopFormat) == 0;
  // Already in the desktop mode, the picture is kept and no surface is lost; set_screen would have
  // blacked the screen.
  if (same) return;
  set_screen(desktopWidth, desktopHeight, desktopFormat);
  lose_all();
}

// Counts the call and answers an injected fault when one is due.
bool injected(SimDisplayOp op, PlatResult* result) {
  // Counted before anything is checked, so SIM_CallCount includes calls that fail, for whatever
  // reason.
  ++calls[int(op)];
  Fault& f = faults[int(op)];
  // `result` is left unset here; callers may read it only after a true answer.
  if (f.count <= 0) return false;
  --f.count;
  *result = f.code;
  return true;
}

// Looks the pointer up without following it, so a handle already released can be asked about.
bool live(PlatDirectDraw* d) { return d && displays.count(d); }
bool live(Surface* s) { return s && surfaces.count(s); }
bool live(PlatClipper* c) { return c && clippers.count(c); }

// The memory of a surface as it is now: the screen for the primary surface.
struct Memory {
  uint8_t* pixels;
  int32_t width, height, pitch;
  SimPixelFormat format;
};
// Valid only until the next mode change, which can replace the framebuffer; fetch it again in each
// operation rather than keeping it.
Memory memory_of(Surface* s) {
  if (s->primary) return {theScreen.pixels.data(), theScreen.width, theScreen.height, theScreen.pitch, theScreen.format};
  return {s->pixels.data(), s->width, s->height, s->pitch, s->format};
}

// Edges are exclusive on the right and bottom, so right == width still fits. An empty or reversed
// rectangle can pass, which is why callers test empty() as well.
bool inside(const PlatRect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}
bool empty(const PlatRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The window whose visible part limits writes to (x, y) of a surface, or none.
const Window* clip_window(Surface* s) {
  if (!s->clipper || !s->primary) return nullptr;
  return window(s->clipper->window);
}

// The columns [left, right) of row y of a surface's memory that a write reaches: those
// inside the memory and, on the primary surface with a clipper, in the visible part of the
// clipper's window (none when it has no window). Up to two runs; how many there are.
int reachable_runs(Surface* s, const Memory& m, const Window* w, int32_t y, int32_t left, int32_t right,
                   ColumnRun runs[2]) {
  if (y < 0 || y >= m.height) return 0;
  // Trimming to the memory first is what lets a fill with a clipper attached pass a rectangle that
  // reaches over the edge: columns -5 to 10 become 0 to 10.
  left = std::max(left, 0);
  right = std::min(right, m.width);
  if (s->clipper && s->primary) return w ? visible_runs(*w, y, left, right, runs) : 0;
  if (left >= right) return 0;
  runs[0] = {left, right};
  return 1;
}

// The common refusals of an operation that touches a surface's pixels.
PlatResult usable(Surface* s) {
  if (s->lost) return PLAT_DDERR_SURFACELOST;
  if (s->locked || s->dcOut) return PLAT_DDERR_SURFACEBUSY;
  return PLAT_DD_OK;
}

}  // namespace

Screen& screen() { return theScreen; }

void count_invalid_handle() { ++invalidHandleCalls; }

// Gives the whole memory of a live surface and leaves the lost and busy checks to the caller; a
// dead handle is refused but not counted.
bool surface_canvas(Surface* s, Canvas* canvas) {
  if (!live(s)) return false;
  const Memory m = memory_of(s);
  *canvas = Canvas{m.pixels, m.width, m.height, m.pitch, m.format, 0, 0, nullptr};
  return true;
}

// Also runs once at load, through loadTimeModel below. Objects within one source file are
// initialised in order of definition, so the sets and tables above exist by then; keep them above
// that line.
void reset_display() {
  for (PlatDirectDraw* d : displays) delete d;
  for (Surface* s : surfaces) delete s;
  for (PlatClipper* c : clippers) delete c;
  displays.clear();
  surfaces.clear();
  clippers.clear();
  livePrimary = nullptr;
  for (Fault& f : faults) f = Fault{};
  std::fill(std::begin(calls), std::end(calls), 0);
  invalidHandleCalls = 0;
  desktopWidth = 1024;
  desktopHeight = 768;
  desktopFormat = kSimRgb565;
  modeFormats[0] = kSimPal8;
  modeFormats[1] = kSimRgb565;
  modeFormats[2] = kSimBgr24;
  modeFormats[3] = kSimBgr32;
  cardModes = {{640, 480, 16}, {640, 480, 24}, {640, 480, 32}, {800, 600, 16}, {800, 600, 24}, {800, 600, 32}};
  // Called directly because restore_desktop would return early, old picture intact, if the screen
  // already had the default mode.
  set_screen(desktopWidth, desktopHeight, desktopFormat);
}

namespace {
// The model starts as a reset leaves it.
[[maybe_unused]] const bool loadTimeModel = (reset_display(), true);
}  // namespace

}  // namespace sim

using namespace sim;

// ---------------------------------------------------------------------------------------
// Control and inspection
// ---------------------------------------------------------------------------------------

void SIM_SetDesktop(int32_t width, int32_t height, SimPixelFormat format) {
  desktopWidth = width;
  desktopHeight = height;
  desktopFormat = format;
  // Takes effect at once, even while a full-screen mode is set: the screen becomes the new
  // desktop.
  set_screen(width, height, format);
  lose_all();
}

void SIM_SetDisplayModes(const std::vector<SimDisplayMode>& modes) { cardModes = modes; }

void SIM_SetModeFormat(SimPixelFormat format) {
  const int slot = format_slot(int32_t(format.bpp));
  // Used from the next mode change on; the current screen keeps its format. kSimRgb555 has 16
  // bits, so it replaces the 565 entry in slot 1.
  if (slot >= 0) modeFormats[slot] = format;
}

SimScreen SIM_Screen() {
  return {theScreen.width, theScreen.height, theScreen.pitch, theScreen.format, theScreen.pixels.data()};
}

uint32_t SIM_ScreenPixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= theScreen.width || y >= theScreen.height) return 0;
  return get_raw(&theScreen.pixels[size_t(y) * theScreen.pitch + size_t(x) * theScreen.format.bpp / 8],
                 theScreen.format.bpp);
}

void SIM_SetScreenPixel(int32_t x, int32_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= theScreen.width || y >= theScreen.height) return;
  put_raw(&theScreen.pixels[size_t(y) * theScreen.pitch + size_t(x) * theScreen.format.bpp / 8],
          theScreen.format.bpp, value);
}

// Writes pixel by pixel within each row, leaving the padding bytes at the row ends untouched.
void SIM_FillScreen(uint32_t value) {
  const uint32_t bytes = theScreen.format.bpp / 8;
  for (int32_t y = 0; y < theScreen.height; ++y)
    for (int32_t x = 0; x < theScreen.width; ++x)
      put_raw(&theScreen.pixels[size_t(y) * theScreen.pitch + size_t(x) * bytes], theScreen.format.bpp, value);
}

uint32_t SIM_CooperativeLevel() { return displays.empty() ? 0 : (*displays.begin())->level; }

// Replaces what was pending for `op` rather than queuing behind it; a count of 0 cancels it.
void SIM_InjectFault(SimDisplayOp op, PlatResult code, int count) { faults[int(op)] = {code, count}; }
int SIM_CallCount(SimDisplayOp op) { return calls[int(op)]; }
int SIM_LiveDisplays() { return int(displays.size()); }
int SIM_LiveSurfaces() { return int(surfaces.size()); }
int SIM_LiveClippers() { return int(clippers.size()); }
void SIM_LoseSurfaces() { lose_all(); }
int SIM_InvalidHandleCalls() { return invalidHandleCalls; }

// For the primary surface the size, pitch and format are those of the screen at this moment.
// Inspecting a dead handle is not counted as an invalid call.
bool SIM_SurfaceInfo(Surface* s, SimSurfaceInfo* info) {
  if (!live(s)) return false;
  const Memory m = memory_of(s);
  *info = {s->primary, s->lost, s->locked, s->clipper != nullptr, s->memory, m.width, m.height, m.pitch, m.format};
  return true;
}

uint32_t SIM_SurfacePixel(Surface* s, int32_t x, int32_t y) {
  if (!live(s)) return 0;
  const Memory m = memory_of(s);
  if (x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
  return get_raw(m.pixels + size_t(y) * m.pitch + size_t(x) * m.format.bpp / 8, m.format.bpp);
}

// ---------------------------------------------------------------------------------------
// The display object
// ---------------------------------------------------------------------------------------

PlatResult PLAT_DisplayCreate(PlatDirectDraw** display) {
  PlatResult r;
  // Every operation starts this way: an injected fault comes before the handle and argument checks
  // and leaves the model unchanged.
  if (injected(SimDisplayOp::Create, &r)) return r;
  if (!display) return PLAT_DDERR_INVALIDPARAMS;
  *display = new PlatDirectDraw;
  // The new object has level 0, with which setting a mode or creating a surface is refused until a
  // cooperative level is set.
  displays.insert(*display);
  return PLAT_DD_OK;
}

PlatResult PLAT_DisplaySetCooperativeLevel(PlatDirectDraw* d, PlatWindow w, uint32_t level) {
  PlatResult r;
  if (injected(SimDisplayOp::SetCooperativeLevel, &r)) return r;
  // The comma operator counts the bad handle, then returns the error code to its right.
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (level != PLAT_DDSCL_NORMAL && level != PLAT_DDSCL_EXCLUSIVE_FULLSCREEN) return PLAT_DDERR_INVALIDPARAMS;
  if (level == PLAT_DDSCL_EXCLUSIVE_FULLSCREEN && !window(w)) return PLAT_DDERR_NOHWND;
  // Through IDirectDraw2 the mode that an exclusive owner set ends with its exclusive use,
  // whether or not it asked for the desktop mode back itself.
  if (d->level == PLAT_DDSCL_EXCLUSIVE_FULLSCREEN && level != PLAT_DDSCL_EXCLUSIVE_FULLSCREEN) restore_desktop();
  d->level = level;
  d->window = w;
  return PLAT_DD_OK;
}

PlatResult PLAT_DisplaySetMode(PlatDirectDraw* d, int32_t width, int32_t height, int32_t bpp) {
  PlatResult r;
  if (injected(SimDisplayOp::SetMode, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // Either accepted cooperative level will do; only a display that never set one is refused.
  if (d->level == 0) return PLAT_DDERR_NOCOOPERATIVELEVELSET;
  const bool offered = std::any_of(cardModes.begin(), cardModes.end(), [&](const SimDisplayMode& m) {
    return m.width == width && m.height == height && m.bpp == bpp;
  });
  const int slot = format_slot(bpp);
  if (!offered || slot < 0) return PLAT_DDERR_INVALIDMODE;
  // Unlike restore_desktop, this does not compare modes: setting the current mode again still
  // clears the screen and loses the surfaces.
  set_screen(width, height, modeFormats[slot]);
  lose_all();
  return PLAT_DD_OK;
}

PlatResult PLAT_DisplayRestoreMode(PlatDirectDraw* d) {
  PlatResult r;
  if (injected(SimDisplayOp::RestoreMode, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  restore_desktop();
  return PLAT_DD_OK;
}

PlatResult PLAT_DisplayRelease(PlatDirectDraw* d) {
  PlatResult r;
  if (injected(SimDisplayOp::ReleaseDisplay, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (d->level == PLAT_DDSCL_EXCLUSIVE_FULLSCREEN) restore_desktop();
  // Surfaces and clippers created through the display live on and still have to be released one by
  // one.
  displays.erase(d);
  delete d;
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------

PlatResult PLAT_SurfaceCreatePrimary(PlatDirectDraw* d, Surface** surface) {
  PlatResult r;
  if (injected(SimDisplayOp::CreatePrimary, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!surface) return PLAT_DDERR_INVALIDPARAMS;
  if (d->level == 0) return PLAT_DDERR_NOCOOPERATIVELEVELSET;
  if (livePrimary) return PLAT_DDERR_PRIMARYSURFACEALREADYEXISTS;
  Surface* s = new Surface;
  s->primary = true;
  s->memory = PlatSurfaceMemory::Video;
  surfaces.insert(s);
  livePrimary = s;
  *surface = s;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceCreateOffscreen(PlatDirectDraw* d, int32_t width, int32_t height, PlatSurfaceMemory memory,
                                       Surface** surface) {
  PlatResult r;
  if (injected(SimDisplayOp::CreateOffscreen, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!surface || width <= 0 || height <= 0) return PLAT_DDERR_INVALIDPARAMS;
  if (d->level == 0) return PLAT_DDERR_NOCOOPERATIVELEVELSET;
  Surface* s = new Surface;
  s->memory = memory;
  s->width = width;
  s->height = height;
  // Fixed at creation. After a switch to another depth the surface keeps its old format, and
  // copies between it and the primary surface are refused as INVALIDPIXELFORMAT.
  s->format = theScreen.format;
  // Rows are padded to 8 bytes, not the screen's 4, so the two pitches can differ at equal width:
  // 5 pixels at 16 bits take 10 bytes and get a pitch of 16.
  s->pitch = ((width * int32_t(s->format.bpp) / 8) + 7) & ~7;
  // Fresh video memory is not cleared: a pattern shows any pixel left unwritten.
  s->pixels.assign(size_t(s->pitch) * size_t(height), 0xCD);
  surfaces.insert(s);
  *surface = s;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceGetDesc(Surface* s, PlatSurfaceDesc* desc) {
  PlatResult r;
  if (injected(SimDisplayOp::GetDesc, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!desc) return PLAT_DDERR_INVALIDPARAMS;
  // There is no usable() check, so a lost, locked or lent-out surface still describes itself.
  const Memory m = memory_of(s);
  *desc = {m.width, m.height, m.pitch, m.format.bpp, m.format.redMask, m.format.greenMask, m.format.blueMask};
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceLock(Surface* s, uint8_t** pixels, int32_t* pitch) {
  PlatResult r;
  if (injected(SimDisplayOp::Lock, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!pixels || !pitch) return PLAT_DDERR_INVALIDPARAMS;
  if (const PlatResult refused = usable(s)) return refused;
  // Locking the primary surface hands out the framebuffer itself: writes show at once and no
  // clipper limits them.
  const Memory m = memory_of(s);
  s->locked = true;
  *pixels = m.pixels;
  *pitch = m.pitch;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceUnlock(Surface* s, uint8_t*) {
  PlatResult r;
  if (injected(SimDisplayOp::Unlock, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // Loss is not checked, so a surface lost while locked can still be unlocked. An injected fault
  // returns earlier and leaves it locked.
  if (!s->locked) return PLAT_DDERR_NOTLOCKED;
  s->locked = false;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceFill(Surface* s, const PlatRect& rect, uint32_t colour) {
  PlatResult r;
  if (injected(SimDisplayOp::Fill, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (const PlatResult refused = usable(s)) return refused;
  const Memory m = memory_of(s);
  if (empty(rect)) return PLAT_DDERR_INVALIDRECT;
  // Without a clipper the rectangle must lie wholly inside. With one, reachable_runs trims it, and
  // a fill that reaches no pixel still succeeds.
  if (!s->clipper && !inside(rect, m.width, m.height)) return PLAT_DDERR_INVALIDRECT;
  const Window* w = clip_window(s);
  const uint32_t bytes = m.format.bpp / 8;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    ColumnRun runs[2];
    const int n = reachable_runs(s, m, w, y, rect.left, rect.right, runs);
    for (int i = 0; i < n; ++i)
      put_raw_run(m.pixels + size_t(y) * m.pitch + size_t(runs[i].left) * bytes, m.format.bpp, colour,
                  size_t(runs[i].right - runs[i].left));
  }
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceBlt(Surface* target, const PlatRect* targetRect, Surface* source, const PlatRect* sourceRect) {
  PlatResult r;
  if (injected(SimDisplayOp::Blt, &r)) return r;
  if (!live(target) || !live(source)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (const PlatResult refused = usable(target)) return refused;
  if (const PlatResult refused = usable(source)) return refused;
  const Memory dm = memory_of(target);
  const Memory sm = memory_of(source);
  if (dm.format.bpp != sm.format.bpp) return PLAT_DDERR_INVALIDPIXELFORMAT;
  const PlatRect dr = targetRect ? *targetRect : PlatRect{0, 0, dm.width, dm.height};
  const PlatRect sr = sourceRect ? *sourceRect : PlatRect{0, 0, sm.width, sm.height};
  // A destination reaching past the target is refused even with a clipper attached, as
  // Wine's DirectDraw does; the clipper only leaves out covered parts inside it.
  if (empty(dr) || empty(sr) || !inside(sr, sm.width, sm.height) || !inside(dr, dm.width, dm.height))
    return PLAT_DDERR_INVALIDRECT;

  // Copy through a snapshot of the source so that a copy within one surface reads the
  // pixels as they were before it.
  const uint32_t bytes = sm.format.bpp / 8;
  // 64-bit, so the products in the scaling below cannot overflow.
  const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  std::vector<uint8_t> from(size_t(sw * sh) * bytes);
  for (int64_t y = 0; y < sh; ++y)
    std::memcpy(&from[size_t(y * sw) * bytes], sm.pixels + size_t(sr.top + y) * sm.pitch + size_t(sr.left) * bytes,
                size_t(sw) * bytes);
  const Window* w = clip_window(target);
  for (int64_t y = 0; y < dh; ++y) {
    // Nearest row, rounded down: 2 source rows stretched to 4 are read as 0, 0, 1, 1, and 4 shrunk
    // to 2 as 0, 2.
    const int64_t sy = y * sh / dh;
    const int32_t ty = int32_t(dr.top + y);
    ColumnRun runs[2];
    const int n = reachable_runs(target, dm, w, ty, dr.left, dr.right, runs);
    for (int i = 0; i < n; ++i) {
      uint8_t* to = dm.pixels + size_t(ty) * dm.pitch;
      const uint8_t* row = &from[size_t(sy * sw) * bytes];
      // Unstretched, a run is one block of the source row.
      if (sw == dw) {
        // The source column is counted from dr.left, not from the run's start, so clipping hides
        // part of the picture without shifting it: with dr.left at 4, a run starting at 10 reads
        // from source column 6.
        std::memcpy(to + size_t(runs[i].left) * bytes, row + size_t(runs[i].left - dr.left) * bytes,
                    size_t(runs[i].right - runs[i].left) * bytes);
        continue;
      }
      // Columns scale as the rows do, again measured from dr.left.
      for (int32_t tx = runs[i].left; tx < runs[i].right; ++tx)
        std::memcpy(to + size_t(tx) * bytes, row + size_t((tx - dr.left) * sw / dw) * bytes, bytes);
    }
  }
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceBltFast(Surface* target, int32_t x, int32_t y, Surface* source, const PlatRect& sr) {
  PlatResult r;
  if (injected(SimDisplayOp::BltFast, &r)) return r;
  if (!live(target) || !live(source)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // Any attached clipper refuses the copy, even on an off-screen surface where it would limit
  // nothing, and this is reported ahead of loss or busy.
  if (target->clipper) return PLAT_DDERR_BLTFASTCANTCLIP;
  if (const PlatResult refused = usable(target)) return refused;
  if (const PlatResult refused = usable(source)) return refused;
  const Memory dm = memory_of(target);
  const Memory sm = memory_of(source);
  if (dm.format.bpp != sm.format.bpp) return PLAT_DDERR_INVALIDPIXELFORMAT;
  const PlatRect dr{x, y, x + (sr.right - sr.left), y + (sr.bottom - sr.top)};
  if (empty(sr) || !inside(sr, sm.width, sm.height) || !inside(dr, dm.width, dm.height)) return PLAT_DDERR_INVALIDRECT;
  const size_t bytes = sm.format.bpp / 8;
  const size_t rowBytes = size_t(sr.right - sr.left) * bytes;
  // Row order chosen so that an overlapping copy within one surface reads unchanged rows.
  const int32_t rows = sr.bottom - sr.top;
  // Moving rows 0 to 3 down to 1 to 4 must start with row 3; from the top, row 1 would be
  // overwritten before it was read. Overlap within a single row is left to memmove.
  const bool upward = source == target && y > sr.top;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t row = upward ? rows - 1 - i : i;
    std::memmove(dm.pixels + size_t(y + row) * dm.pitch + size_t(x) * bytes,
                 sm.pixels + size_t(sr.top + row) * sm.pitch + size_t(sr.left) * bytes, rowBytes);
  }
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceSetClipper(Surface* s, PlatClipper* clipper) {
  PlatResult r;
  if (injected(SimDisplayOp::SetClipper, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!clipper) {
    // Detaching when nothing is attached is an error, so a second detach in a row does not return
    // success.
    if (!s->clipper) return PLAT_DDERR_NOCLIPPERATTACHED;
    s->clipper = nullptr;
    return PLAT_DD_OK;
  }
  if (!live(clipper)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  s->clipper = clipper;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceRestore(Surface* s) {
  PlatResult r;
  if (injected(SimDisplayOp::Restore, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // The memory is not touched: an off-screen surface keeps its old pixels and format, while the
  // primary shows whatever the screen holds now.
  s->lost = false;
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceRelease(Surface* s) {
  PlatResult r;
  if (injected(SimDisplayOp::ReleaseSurface, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // Must come before the delete, or creating the next primary surface would be refused for good.
  if (s == livePrimary) livePrimary = nullptr;
  surfaces.erase(s);
  delete s;
  return PLAT_DD_OK;
}

// Device contexts of surfaces are GDI's business (sim_gdi.cpp); these keep the surface's
// own bookkeeping.
namespace sim {
PlatResult surface_take_dc(Surface* s) {
  PlatResult r;
  if (injected(SimDisplayOp::GetDC, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (const PlatResult refused = usable(s)) return refused;
  // From here locks, fills, copies and a second device context answer SURFACEBUSY until
  // surface_return_dc.
  s->dcOut = true;
  return PLAT_DD_OK;
}
PlatResult surface_return_dc(Surface* s) {
  PlatResult r;
  if (injected(SimDisplayOp::ReleaseDC, &r)) return r;
  if (!live(s)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // A lost surface can still take its context back; only returning one that was never lent is
  // refused.
  if (!s->dcOut) return PLAT_DDERR_INVALIDPARAMS;
  s->dcOut = false;
  return PLAT_DD_OK;
}
}  // namespace sim

// ---------------------------------------------------------------------------------------
// Clippers
// ---------------------------------------------------------------------------------------

PlatResult PLAT_ClipperCreate(PlatDirectDraw* d, PlatClipper** clipper) {
  PlatResult r;
  if (injected(SimDisplayOp::CreateClipper, &r)) return r;
  if (!live(d)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  if (!clipper) return PLAT_DDERR_INVALIDPARAMS;
  *clipper = new PlatClipper;
  clippers.insert(*clipper);
  return PLAT_DD_OK;
}

PlatResult PLAT_ClipperSetWindow(PlatClipper* clipper, PlatWindow w) {
  PlatResult r;
  if (injected(SimDisplayOp::ClipperSetWindow, &r)) return r;
  if (!live(clipper)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // A window is required here, but a new clipper has none until this call. While attached to the
  // primary surface in that state, it lets no pixel through, though fills and copies still report
  // success.
  if (!window(w)) return PLAT_DDERR_INVALIDPARAMS;
  clipper->window = w;
  return PLAT_DD_OK;
}

PlatResult PLAT_ClipperRelease(PlatClipper* clipper) {
  PlatResult r;
  if (injected(SimDisplayOp::ReleaseClipper, &r)) return r;
  if (!live(clipper)) return count_invalid_handle(), PLAT_DDERR_INVALIDOBJECT;
  // Surfaces left holding the pointer would follow it on the next write. Detached, they are
  // unclipped again and accept BltFast.
  for (Surface* s : surfaces)
    if (s->clipper == clipper) s->clipper = nullptr;
  clippers.erase(clipper);
  delete clipper;
  return PLAT_DD_OK;
}
