// Simulated windows and GDI: window records with styles, client areas and procedures,
// messages sent and posted, visibility with its clip box, device contexts of windows and
// surfaces, painting, and the built-in 8 x 16 font that draws text into pixels.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/sim/sim_internal.h"

// Keeps a model of windows in memory and answers the window, device context and text calls from
// it. Window handles are made-up numbers that key one map, so a stale handle finds nothing.
// Messages reach a window's procedure through deliver, either at once or from the posted queue
// when SIM_DispatchPosted drains it. Drawing starts from a device context, which canvas_of turns
// into a canvas over the screen or a surface's memory; canvas_put and PLAT_FillBlack then clip and
// write the pixels. Live contexts are kept in a set, and a context must be found there before it
// is dereferenced.
struct PlatDCObject {
  PlatWindow window = nullptr;  // a window's context
  Surface* surface = nullptr;   // or a surface's
  PlatFont font = nullptr;
  uint32_t textColour = 0;
  uint32_t backColour = 0xFFFFFF;
  bool opaque = true;
};

// PLAT_TextHeight and PLAT_TextWidth read these sizes, while PLAT_TextOut draws with the fixed
// cell constants. The two agree because PLAT_FontCreateFixed fills in the same constants.
struct PlatFontObject {
  int32_t height, width;
};

namespace sim {
namespace {

constexpr uintptr_t kFirstWindow = 0x10010;
constexpr int32_t kCaptionRows = 19;
constexpr int32_t kThickFrame = 4;
constexpr int32_t kThinFrame = 1;
constexpr int32_t kCellWidth = 8;
constexpr int32_t kCellHeight = 16;

// A map keeps its records in place when others are added, so a Window pointer holds until that
// window itself is erased or the model is reset.
std::map<PlatWindow, Window> windows;
// Grows with each window and goes back only in reset_windows, so the handle of a destroyed window
// is not handed out again before a reset.
uintptr_t nextWindow = kFirstWindow;
std::vector<SimMessage> defaultProcMessages;
// Oldest first. A message whose window is destroyed while it waits stays here and is dropped by
// deliver.
std::deque<SimMessage> posted;
std::set<PlatDC> contexts;
int32_t cursorCount = 0;
// Set back to zero by reset_windows although the fonts themselves stay, so it counts the fonts
// made since the last reset.
int fontsCreated = 0;
// Fonts live as long as the process, as GDI fonts that are never deleted do; a reset of the
// model must not leave a caller holding a dangling font.
std::vector<std::unique_ptr<PlatFontObject>> fonts;

// The thick frame wins when both style bits are set; the widths are never added together.
int32_t frame_of(uint32_t style) {
  if (style & PLAT_WS_THICKFRAME) return kThickFrame;
  if (style & PLAT_WS_BORDER) return kThinFrame;
  return 0;
}
// The whole mask is compared, because the caption style can share bits with other styles: in Win32
// it includes the border bit, which alone must not give a caption.
int32_t caption_of(uint32_t style) { return (style & PLAT_WS_CAPTION) == PLAT_WS_CAPTION ? kCaptionRows : 0; }

// Takes the frame off both sides and the caption off the top. With a thick frame and a caption,
// 800 x 600 leaves 792 x 573: 800 - 8, and 600 - 8 - 19. A window smaller than its borders gets 0,
// not a negative size.
void client_size(const Window& w, int32_t* cw, int32_t* ch) {
  // The record keeps its full width and height while minimized, so restoring needs no saved size.
  if (w.minimized) {
    *cw = *ch = 0;
    return;
  }
  const int32_t frame = frame_of(w.style);
  *cw = std::max(0, w.width - 2 * frame);
  *ch = std::max(0, w.height - 2 * frame - caption_of(w.style));
}

PlatRect intersect(const PlatRect& a, const PlatRect& b) {
  PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give right <= left or bottom <= top; all such results become the
  // same zero rectangle.
  if (r.right <= r.left || r.bottom <= r.top) r = PlatRect{0, 0, 0, 0};
  return r;
}
bool is_empty(const PlatRect& r) { return r.right <= r.left || r.bottom <= r.top; }
// Right and bottom are exclusive, so rectangles that share an edge have no pixel in common.
bool contains(const PlatRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The 5 x 7 glyphs of characters 0x20-0x7E, one row per byte, bit 4 the leftmost pixel.
constexpr uint8_t kGlyphs[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // space !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // " #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // $ %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // & '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ( )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // * +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // , -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // . /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 0 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 2 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 4 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 6 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 8 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // : ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // < =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // > ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // @ A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // B C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // D E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // F G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // H I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // J K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // L M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // N O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // P Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // R S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // T U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // V W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // X Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // Z [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // \ ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // ^ _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // ` a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // b c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // d e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // f g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // h i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // j k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // l m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // n o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // p q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // r s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // t u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // v w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // x y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // z {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // | }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},                                              // ~
};

// The drawing target of a context: the screen for a window (at its client origin, limited
// to its visible part), the surface's memory for a surface.
bool canvas_of(PlatDC dc, Canvas* c) {
  // Looking a pointer up in the set does not read through it, so a context already released is
  // caught here before its fields are touched.
  if (!dc || !contexts.count(dc)) {
    count_invalid_handle();
    return false;
  }
  if (dc->surface) return surface_canvas(dc->surface, c);
  // A context can outlive its window. Drawing then stops here, without being counted as an invalid
  // handle.
  const Window* w = window(dc->window);
  if (!w) return false;
  Screen& s = screen();
  // The origin is the client's corner on the screen, so drawing at (0, 0) lands there. The canvas
  // also carries the window's record for clipping and must not be kept after the window is
  // destroyed.
  const PlatRect client = client_on_screen(*w);
  *c = Canvas{s.pixels.data(), s.width, s.height, s.pitch, s.format, client.left, client.top, w};
  return true;
}

// Callers give either a window or a surface and pass null for the other, which is how later calls
// tell the two kinds apart. The context starts with no font and black text on opaque white.
PlatDC new_context(PlatWindow window, Surface* surface) {
  PlatDC dc = new PlatDCObject;
  dc->window = window;
  dc->surface = surface;
  contexts.insert(dc);
  return dc;
}

// The caller must already have found the context in the set, since the delete itself checks
// nothing.
void free_context(PlatDC dc) {
  contexts.erase(dc);
  delete dc;
}

}  // namespace

// The pointer leads into the map. After a window procedure has run, look the handle up again, as
// the procedure may have destroyed the window.
Window* window(PlatWindow handle) {
  auto it = windows.find(handle);
  return it == windows.end() ? nullptr : &it->second;
}

// A window at (100, 50) with a thick frame and a caption has its client corner at (104, 73): 100 +
// 4, and 50 + 4 + 19. When minimized, the rectangle is empty but still has that corner.
PlatRect client_on_screen(const Window& w) {
  int32_t cw, ch;
  client_size(w, &cw, &ch);
  const int32_t frame = frame_of(w.style);
  const int32_t left = w.x + frame, top = w.y + frame + caption_of(w.style);
  return {left, top, left + cw, top + ch};
}

// Works in screen coordinates: cuts the client area to the screen, then takes the window's one
// cover rectangle away. The box stays zero whenever the result is the null region. PLAT_GetClipBox
// turns the box into client coordinates.
int32_t visible_region(const Window& w, PlatRect* box) {
  *box = PlatRect{0, 0, 0, 0};
  if (!(w.style & PLAT_WS_VISIBLE) || w.minimized) return PLAT_REGION_NULL;
  const Screen& s = screen();
  const PlatRect shown = intersect(client_on_screen(w), PlatRect{0, 0, s.width, s.height});
  if (is_empty(shown)) return PLAT_REGION_NULL;
  // Only the part of the cover that lies over the shown area matters; comparing its edges with
  // those of the shown area decides the kind of region below.
  const PlatRect hidden = intersect(shown, w.cover);
  if (is_empty(hidden)) {
    *box = shown;
    return PLAT_REGION_SIMPLE;
  }
  // What a cover leaves is one rectangle only when it spans the whole width or height and
  // reaches one edge.
  const bool fullWidth = hidden.left == shown.left && hidden.right == shown.right;
  const bool fullHeight = hidden.top == shown.top && hidden.bottom == shown.bottom;
  if (fullWidth && fullHeight) return PLAT_REGION_NULL;
  // With rows 0 to 100 shown and the cover over rows 0 to 30, the box becomes rows 30 to 100. A
  // band across the middle reaches neither edge and falls through to the complex case.
  if (fullWidth && (hidden.top == shown.top || hidden.bottom == shown.bottom)) {
    *box = shown;
    if (hidden.top == shown.top) box->top = hidden.bottom;
    else box->bottom = hidden.top;
    return PLAT_REGION_SIMPLE;
  }
  if (fullHeight && (hidden.left == shown.left || hidden.right == shown.right)) {
    *box = shown;
    if (hidden.left == shown.left) box->left = hidden.right;
    else box->right = hidden.left;
    return PLAT_REGION_SIMPLE;
  }
  *box = shown;
  // What is left touches all four sides of the shown area here, so the whole shown rectangle is
  // its bounding box.
  return PLAT_REGION_COMPLEX;
}

// Takes screen coordinates. visible_runs applies the same rules a row at a time, so a change to
// what counts as visible must be made in both.
bool pixel_visible(const Window& w, int32_t x, int32_t y) {
  if (!(w.style & PLAT_WS_VISIBLE) || w.minimized) return false;
  const Screen& s = screen();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
  return contains(client_on_screen(w), x, y) && !contains(w.cover, x, y);
}

// Gives the visible parts of one screen row between left and right, in order, and returns how many
// there are. One cover rectangle can split a row into two runs at most, hence the array of two;
// entries past the count are not written.
int visible_runs(const Window& w, int32_t y, int32_t left, int32_t right, ColumnRun runs[2]) {
  if (!(w.style & PLAT_WS_VISIBLE) || w.minimized) return 0;
  const Screen& s = screen();
  const PlatRect client = client_on_screen(w);
  if (y < 0 || y >= s.height || y < client.top || y >= client.bottom) return 0;
  left = std::max({left, 0, client.left});
  right = std::min({right, s.width, client.right});
  if (left >= right) return 0;
  const PlatRect& c = w.cover;
  // The cover is empty, misses this row or lies wholly to one side, so the span stays in one
  // piece.
  if (is_empty(c) || y < c.top || y >= c.bottom || c.right <= left || c.left >= right) {
    runs[0] = {left, right};
    return 1;
  }
  int n = 0;
  // For a span of 0 to 100 and a cover of 30 to 60 the runs are 0 to 30 and 60 to 100. A cover
  // across the whole span adds neither and the count is 0.
  if (left < c.left) runs[n++] = {left, c.left};
  if (c.right < right) runs[n++] = {c.right, right};
  return n;
}

// A dialog's messages go to its dialog procedure alone, even when that is null. The record is not
// used after the call, because the procedure may destroy the window. An unknown window answers 0.
intptr_t deliver(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Window* w = window(handle);
  if (!w) return 0;
  if (w->dialog) return w->dialogProc ? w->dialogProc(handle, message, wparam, lparam) : 0;
  return w->proc ? w->proc(handle, message, wparam, lparam) : 0;
}

// The position is relative to the canvas origin, and whatever falls outside the memory is dropped,
// so callers may draw partly off the edge.
void canvas_put(const Canvas& c, int32_t x, int32_t y, uint32_t colour) {
  const int32_t mx = c.originX + x, my = c.originY + y;
  if (mx < 0 || my < 0 || mx >= c.width || my >= c.height) return;
  // A window's canvas is the screen's memory, so the memory position is also the screen position
  // that pixel_visible expects.
  if (c.clipWindow && !pixel_visible(*c.clipWindow, mx, my)) return;
  // The column is multiplied by the bits per pixel before the division by 8: column 3 at 16 bits
  // starts at byte 6.
  put_raw(c.pixels + size_t(my) * c.pitch + size_t(mx) * c.format.bpp / 8, c.format.bpp,
          pixel_of_colour(c.format, colour));
}

// Returns the model to its starting state except for the fonts. Contexts not yet released are
// deleted here, so their handles must not be used afterwards. Window handles start over too, and
// one kept from before may name a new window.
void reset_windows() {
  windows.clear();
  nextWindow = kFirstWindow;
  defaultProcMessages.clear();
  posted.clear();
  for (PlatDC dc : contexts) delete dc;
  contexts.clear();
  cursorCount = 0;
  fontsCreated = 0;
}

}  // namespace sim

using namespace sim;

namespace {
// The host's own procedure: records what reaches it.
intptr_t PLAT_CALLBACK host_procedure(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // A procedure gets only the handle, so the record has to be looked up; messages for an unknown
  // window are not recorded.
  if (Window* w = window(handle)) w->hostMessages.push_back({handle, message, wparam, lparam});
  return 0;
}

// Puts x in the low 16 bits and y in the next 16, each in two's complement: (-5, 10) becomes
// 0x000AFFFB. The unsigned casts keep a negative x from spilling into y's half.
intptr_t pack_point(int32_t x, int32_t y) { return intptr_t((uint32_t(x) & 0xFFFFu) | (uint32_t(y) << 16)); }
}  // namespace

// ---------------------------------------------------------------------------------------
// Control and inspection
// ---------------------------------------------------------------------------------------

PlatWindow SIM_CreateWindow(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
  PlatWindow handle = reinterpret_cast<PlatWindow>(nextWindow);
  nextWindow += 0x10;
  // Indexing the map adds the record; title, style, position, size and procedure are filled in
  // below, and no message is sent for the creation.
  Window& w = windows[handle];
  w.title = title ? title : "";
  w.style = style;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.proc = host_procedure;
  return handle;
}

// Sends no message. Posted messages and contexts of the window stay behind, and the lookups made
// when they are used find no window.
void SIM_DestroyWindow(PlatWindow handle) { windows.erase(handle); }

// The reference is to the live list: it grows as messages arrive and dies with the window. An
// unknown handle gets a shared empty list.
const std::vector<SimMessage>& SIM_HostMessages(PlatWindow handle) {
  static const std::vector<SimMessage> none;
  const Window* w = window(handle);
  return w ? w->hostMessages : none;
}

const std::vector<SimMessage>& SIM_DefaultProcMessages() { return defaultProcMessages; }

// Empties the logs only; messages still waiting in the posted queue are kept.
void SIM_ClearMessages() {
  defaultProcMessages.clear();
  for (auto& [handle, w] : windows) w.hostMessages.clear();
}

intptr_t SIM_SendMessage(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return deliver(handle, message, wparam, lparam);
}

// Messages that a procedure posts while this runs are delivered in the same call, so a procedure
// that posts anew for each message keeps the loop going. The count includes messages whose window
// is gone.
int SIM_DispatchPosted() {
  int n = 0;
  while (!posted.empty()) {
    // Copied and taken off the queue before delivery, as the procedure may post more or reset the
    // model and so change the queue.
    const SimMessage m = posted.front();
    posted.pop_front();
    deliver(m.window, m.message, m.wparam, m.lparam);
    ++n;
  }
  return n;
}

std::string SIM_WindowTitle(PlatWindow handle) {
  const Window* w = window(handle);
  return w ? w->title : std::string();
}

bool SIM_WindowClientSize(PlatWindow handle, int32_t* width, int32_t* height) {
  const Window* w = window(handle);
  if (!w) return false;
  client_size(*w, width, height);
  return true;
}

// The cover is in screen coordinates and does not follow the window when it moves. An empty
// rectangle uncovers the window.
void SIM_SetWindowCover(PlatWindow handle, const PlatRect& cover) {
  if (Window* w = window(handle)) w->cover = cover;
}

int32_t SIM_CursorCount() { return cursorCount; }
int SIM_FontsCreated() { return fontsCreated; }

uint8_t SIM_GlyphRow(unsigned char c, int row) {
  // Rows 0 and 15 of the cell are blank, as are characters outside the table. The shift by 2 puts
  // a glyph in columns 1 to 5: the top of A is 0x0E, which becomes 0x38, columns 2 to 4.
  if (c < 0x20 || c > 0x7E || row < 1 || row > 14) return 0;
  // Each row of the 5 x 7 glyph is drawn twice, one column in from the cell's left.
  return uint8_t(kGlyphs[c - 0x20][(row - 1) / 2] << 2);
}

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

int32_t PLAT_WindowGetTitle(PlatWindow handle, char* text, int32_t size) {
  if (!text || size <= 0) return 0;
  const Window* w = window(handle);
  const std::string title = w ? w->title : std::string();
  // One byte is held back for the terminator: the title "Window" with a size of 5 gives "Wind" and
  // returns 4. An unknown window gives an empty text.
  const size_t n = std::min(title.size(), size_t(size - 1));
  std::memcpy(text, title.data(), n);
  text[n] = '\0';
  return int32_t(n);
}

bool PLAT_WindowSetTitle(PlatWindow handle, const char* text) {
  Window* w = window(handle);
  if (!w) return false;
  w->title = text ? text : "";
  return true;
}

uint32_t PLAT_WindowGetStyle(PlatWindow handle) {
  const Window* w = window(handle);
  if (!w) return 0;
  // The minimized state is a field of its own and is merged into the style only for the caller.
  return w->style | (w->minimized ? PLAT_WS_MINIMIZE : 0);
}

void PLAT_WindowSetStyle(PlatWindow handle, uint32_t style) {
  // The minimize bit is stripped so that a style read, changed and written back cannot disagree
  // with the minimized field. No message is sent, even when the visible bit changes.
  if (Window* w = window(handle)) w->style = style & ~PLAT_WS_MINIMIZE;
}

bool PLAT_WindowGetRect(PlatWindow handle, PlatRect* rect) {
  const Window* w = window(handle);
  if (!w || !rect) return false;
  *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
  return true;
}

bool PLAT_WindowGetClientRect(PlatWindow handle, PlatRect* rect) {
  const Window* w = window(handle);
  if (!w || !rect) return false;
  int32_t cw, ch;
  client_size(*w, &cw, &ch);
  *rect = {0, 0, cw, ch};
  return true;
}

bool PLAT_WindowClientToScreen(PlatWindow handle, int32_t* x, int32_t* y) {
  const Window* w = window(handle);
  if (!w || !x || !y) return false;
  const PlatRect client = client_on_screen(*w);
  *x += client.left;
  *y += client.top;
  return true;
}

// The reverse of client_size: grows a client rectangle to the window around it. With a thick frame
// and a caption, (0, 0, 640, 480) becomes (-4, -23, 644, 484).
bool PLAT_WindowAdjustRect(PlatWindow handle, PlatRect* rect) {
  const Window* w = window(handle);
  if (!w || !rect) return false;
  const int32_t frame = frame_of(w->style);
  rect->left -= frame;
  rect->right += frame;
  rect->top -= frame + caption_of(w->style);
  rect->bottom += frame;
  return true;
}

bool PLAT_WindowSetPos(PlatWindow handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  Window* w = window(handle);
  if (!w) return false;
  // Both changes are judged before either is stored, and values equal to the present ones count as
  // no change, so they send no message.
  const bool move = !(flags & PLAT_SWP_NOMOVE) && (x != w->x || y != w->y);
  const bool size = !(flags & PLAT_SWP_NOSIZE) && (width != w->width || height != w->height);
  if (move) {
    w->x = x;
    w->y = y;
  }
  if (size) {
    w->width = width;
    w->height = height;
  }
  // The procedure may move the window again or destroy it: look it up afresh each time.
  if (move) {
    const PlatRect client = client_on_screen(*w);
    // The message carries the client's corner on the screen, not the window's own position.
    deliver(handle, PLAT_WM_MOVE, 0, pack_point(client.left, client.top));
  }
  if (size) {
    if (Window* again = window(handle)) {
      int32_t cw, ch;
      client_size(*again, &cw, &ch);
      // The size is worked out from the fresh record, so it includes whatever the procedure did on
      // the move message.
      deliver(handle, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, pack_point(cw, ch));
    }
  }
  return true;
}

// Each command sends a message only when it changes the state. Minimizing leaves the visible bit
// alone, and restoring can send two messages, first shown and then resized.
void PLAT_WindowShow(PlatWindow handle, int32_t command) {
  Window* w = window(handle);
  if (!w) return;
  const bool visible = w->style & PLAT_WS_VISIBLE;
  switch (command) {
    case PLAT_SW_HIDE:
      if (!visible) return;
      w->style &= ~PLAT_WS_VISIBLE;
      deliver(handle, PLAT_WM_SHOWWINDOW, 0, 0);
      return;
    case PLAT_SW_MINIMIZE:
      if (w->minimized) return;
      w->minimized = true;
      deliver(handle, PLAT_WM_SIZE, PLAT_SIZE_MINIMIZED, 0);
      return;
    case PLAT_SW_RESTORE:
      if (!visible) {
        w->style |= PLAT_WS_VISIBLE;
        deliver(handle, PLAT_WM_SHOWWINDOW, 1, 0);
      }
      if (Window* again = window(handle); again && again->minimized) {
        // Must be cleared before client_size is asked, which gives 0 x 0 for a minimized window.
        again->minimized = false;
        int32_t cw, ch;
        client_size(*again, &cw, &ch);
        deliver(handle, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, pack_point(cw, ch));
      }
      return;
    // Any other command makes the window visible but does not restore a minimized one.
    default:
      if (visible) return;
      w->style |= PLAT_WS_VISIBLE;
      deliver(handle, PLAT_WM_SHOWWINDOW, 1, 0);
      return;
  }
}

PlatWndProc PLAT_WindowGetProc(PlatWindow handle) {
  const Window* w = window(handle);
  return w ? w->proc : nullptr;
}

// Returns the former procedure, so that a replacement can pass messages on to it through
// PLAT_WindowCallProc. A null procedure is refused and changes nothing.
PlatWndProc PLAT_WindowSetProc(PlatWindow handle, PlatWndProc proc) {
  Window* w = window(handle);
  if (!w || !proc) return nullptr;
  PlatWndProc previous = w->proc;
  w->proc = proc;
  return previous;
}

intptr_t PLAT_WindowCallProc(PlatWndProc proc, PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return proc ? proc(handle, message, wparam, lparam) : 0;
}

intptr_t PLAT_WindowDefProc(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  defaultProcMessages.push_back({handle, message, wparam, lparam});
  return 0;
}

bool PLAT_WindowPostMessage(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The window must exist now, and deliver checks again when the message is taken from the queue.
  if (!window(handle)) return false;
  posted.push_back({handle, message, wparam, lparam});
  return true;
}

int32_t PLAT_ShowCursor(bool show) { return cursorCount += show ? 1 : -1; }

bool PLAT_DesktopRect(PlatRect* rect) {
  if (!rect) return false;
  *rect = {0, 0, screen().width, screen().height};
  return true;
}

// ---------------------------------------------------------------------------------------
// Device contexts, painting, text
// ---------------------------------------------------------------------------------------

PlatDC PLAT_WindowGetDC(PlatWindow handle) { return window(handle) ? new_context(handle, nullptr) : nullptr; }

// Surface contexts are refused because PLAT_SurfaceReleaseDC must also give them back to their
// surface. The set is searched before the surface field is read.
void PLAT_WindowReleaseDC(PlatWindow, PlatDC dc) {
  if (!dc || !contexts.count(dc) || dc->surface) {
    count_invalid_handle();
    return;
  }
  free_context(dc);
}

PlatResult PLAT_SurfaceGetDC(Surface* surface, PlatDC* dc) {
  if (!dc) return PLAT_DDERR_INVALIDPARAMS;
  // Any nonzero result is an error and is passed on; the context is made only once the surface has
  // agreed, and the caller's pointer is left as it was on failure.
  if (const PlatResult r = surface_take_dc(surface)) return r;
  *dc = new_context(nullptr, surface);
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceReleaseDC(Surface* surface, PlatDC dc) {
  if (!dc || !contexts.count(dc) || dc->surface != surface) return count_invalid_handle(), PLAT_DDERR_INVALIDPARAMS;
  // If the surface refuses, the context stays alive and can be released later.
  if (const PlatResult r = surface_return_dc(surface)) return r;
  free_context(dc);
  return PLAT_DD_OK;
}

int32_t PLAT_GetClipBox(PlatDC dc, PlatRect* box) {
  if (!box || !dc || !contexts.count(dc)) return PLAT_REGION_ERROR;
  if (dc->surface) {
    Canvas c;
    if (!surface_canvas(dc->surface, &c)) return PLAT_REGION_ERROR;
    *box = {0, 0, c.width, c.height};
    return PLAT_REGION_SIMPLE;
  }
  const Window* w = window(dc->window);
  if (!w) return PLAT_REGION_ERROR;
  const int32_t type = visible_region(*w, box);
  const PlatRect client = client_on_screen(*w);
  box->left -= client.left;
  box->right -= client.left;
  box->top -= client.top;
  box->bottom -= client.top;
  // Shifting the zero rectangle by the client corner would leave, say, (-104, -73, -104, -73), so
  // the null region's box is set to zero again.
  if (type == PLAT_REGION_NULL) *box = PlatRect{0, 0, 0, 0};
  return type;
}

// The paint rectangle is the whole client area, as no record is kept of which parts need painting.
// For an unknown window the context is null and the rectangle stays zero.
PlatDC PLAT_BeginPaint(PlatWindow handle, PlatPaint* paint) {
  if (!paint) return nullptr;
  *paint = PlatPaint{};
  paint->dc = PLAT_WindowGetDC(handle);
  PLAT_WindowGetClientRect(handle, &paint->rect);
  return paint->dc;
}

void PLAT_EndPaint(PlatWindow handle, PlatPaint* paint) {
  if (paint && paint->dc) PLAT_WindowReleaseDC(handle, paint->dc);
}

// The pixels canvas_put would write, found a row at a time: a whole client area is filled
// at every clear of the picture, and asking for each pixel whether it is visible made that
// the slowest part of the tests that present many frames.
void PLAT_FillBlack(PlatDC dc, const PlatRect& rect) {
  Canvas c;
  if (!canvas_of(dc, &c)) return;
  // The rectangle in memory coordinates, cut to the canvas.
  const auto cut = [](int64_t v, int32_t limit) { return int32_t(std::clamp<int64_t>(v, 0, limit)); };
  // Added in 64 bits so that extreme coordinates cannot overflow before the cut. With the origin
  // at 104, a left edge of -200 gives -96 and is cut to 0.
  const int32_t left = cut(int64_t(c.originX) + rect.left, c.width), right = cut(int64_t(c.originX) + rect.right, c.width);
  const int32_t top = cut(int64_t(c.originY) + rect.top, c.height), bottom = cut(int64_t(c.originY) + rect.bottom, c.height);
  const uint32_t black = pixel_of_colour(c.format, 0), bytes = c.format.bpp / 8;
  for (int32_t y = top; y < bottom; ++y) {
    ColumnRun runs[2] = {{left, right}, {0, 0}};
    // A surface has one run, the cut span; for a window the cover may leave none, one or two.
    const int n = c.clipWindow ? visible_runs(*c.clipWindow, y, left, right, runs) : (left < right ? 1 : 0);
    uint8_t* row = c.pixels + size_t(y) * size_t(c.pitch);
    for (int i = 0; i < n; ++i)
      put_raw_run(row + size_t(runs[i].left) * bytes, c.format.bpp, black, size_t(runs[i].right - runs[i].left));
  }
}

PlatFont PLAT_FontCreateFixed() {
  fonts.push_back(std::make_unique<PlatFontObject>(PlatFontObject{kCellHeight, kCellWidth}));
  ++fontsCreated;
  // The vector owns pointers, so the fonts stay where they are when it grows and earlier handles
  // remain good.
  return fonts.back().get();
}

void PLAT_SelectFont(PlatDC dc, PlatFont font) {
  // A null font is accepted and brings back the built-in cell sizes.
  if (dc && contexts.count(dc)) dc->font = font;
}

int32_t PLAT_TextHeight(PlatDC dc) {
  if (!dc || !contexts.count(dc)) return 0;
  return dc->font ? dc->font->height : kCellHeight;
}

// The text itself is not read, since all cells have the same width: 5 characters measure 40
// pixels.
int32_t PLAT_TextWidth(PlatDC dc, const char*, int32_t length) {
  if (!dc || !contexts.count(dc) || length <= 0) return 0;
  return length * (dc->font ? dc->font->width : kCellWidth);
}

void PLAT_SetTextColour(PlatDC dc, uint32_t colour) {
  if (dc && contexts.count(dc)) dc->textColour = colour & 0xFFFFFF;
}

void PLAT_SetBackColour(PlatDC dc, uint32_t colour) {
  if (dc && contexts.count(dc)) dc->backColour = colour & 0xFFFFFF;
}

void PLAT_SetBackOpaque(PlatDC dc, bool opaque) {
  if (dc && contexts.count(dc)) dc->opaque = opaque;
}

// Draws exactly length characters, and a zero byte does not end the text. canvas_of has checked
// the context by the time its colours are read.
void PLAT_TextOut(PlatDC dc, int32_t x, int32_t y, const char* text, int32_t length) {
  Canvas c;
  if (!text || !canvas_of(dc, &c)) return;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t cellX = x + i * kCellWidth;
    for (int row = 0; row < kCellHeight; ++row) {
      // The cast keeps characters above 0x7F from turning negative. They have no glyph and come
      // out as blank cells, which still paint the background when the context is opaque.
      const uint8_t bits = SIM_GlyphRow(static_cast<unsigned char>(text[i]), row);
      for (int col = 0; col < kCellWidth; ++col) {
        if (bits & (0x80u >> col)) canvas_put(c, cellX + col, y + row, dc->textColour);
        else if (dc->opaque) canvas_put(c, cellX + col, y + row, dc->backColour);
      }
    }
  }
}
