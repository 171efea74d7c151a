// Names and one-sentence explanations of the DirectDraw result codes, so that a failure
// report tells the user which call failed and why.
#include "POS/dd_errors.h"

namespace {

// Turns a signed DirectDraw result into fixed text by a linear search through one table built at
// compile time. Each row pairs an unsigned code with its text, dd() composes the codes of
// DirectDraw's own facility, and DD_ErrorName compares the rows with the caller's result until one
// matches. Nothing is allocated, written or remembered between calls, so no set-up has to come
// first. A code without a row gets a general sentence, so the caller has a printable string
// whatever it passes in.
struct ErrorText {
  // Held unsigned because the failure codes have the top bit set: 0x80004005 does not fit a
  // positive int32_t, and would be a narrowing error in the braces of the table. DD_ErrorName
  // therefore converts the result it receives to the same type before comparing.
  uint32_t code;
  // Points to a string literal, which lives as long as the program, so the pointer can be handed
  // out without a copy and must not be freed. In the failure rows a newline parts the symbolic
  // name from the sentence, which puts them on separate lines of a message box. The row for 0 has
  // no name and no newline, so code that splits the text must allow for that.
  const char* text;
};

// Codes of DirectDraw's own facility: 0x8876 followed by the code in four hex digits.
constexpr uint32_t dd(uint32_t n) { return 0x88760000u | n; }

// Rows stand in ascending order of code, which helps a reader find gaps and duplicates; the lookup
// itself does not depend on it. The first five rows carry full 32-bit values because they lie
// outside the 0x8876 facility, and the others go through dd() with the decimal code. For example
// dd(450) is 0x88760000 | 0x1C2, or 0x887601C2, the lost-surface row. The OR acts as an addition
// only while the argument stays below 65536, so a full result value must not be passed to dd().
constexpr ErrorText kErrors[] = {
    {0, "No error."},
    {0x80004001u, "DDERR_UNSUPPORTED\nThe operation is not supported."},
    {0x80004005u, "DDERR_GENERIC\nGeneric failure."},
    {0x8007000Eu, "DDERR_OUTOFMEMORY\nDirectDraw does not have enough memory to perform the operation."},
    {0x80070057u, "DDERR_INVALIDPARAMS\nOne or more of the parameters passed to the method are incorrect."},
    {dd(5), "DDERR_ALREADYINITIALIZED\nThe object has already been initialized."},
    {dd(10), "DDERR_CANNOTATTACHSURFACE\nThe surface cannot be attached to the requested surface."},
    {dd(20), "DDERR_CANNOTDETACHSURFACE\nThe surface cannot be detached from the requested surface."},
    {dd(40), "DDERR_CURRENTLYNOTAVAIL\nNo support is currently available for the operation."},
    {dd(55), "DDERR_EXCEPTION\nAn exception was raised while the operation was being performed."},
    {dd(90), "DDERR_HEIGHTALIGN\nThe height of the rectangle is not a multiple of the required alignment."},
    {dd(95), "DDERR_INCOMPATIBLEPRIMARY\nThe requested primary surface does not match the existing primary surface."},
    {dd(100), "DDERR_INVALIDCAPS\nOne or more of the capability bits passed to the callback are incorrect."},
    {dd(110), "DDERR_INVALIDCLIPLIST\nDirectDraw does not support the provided clip list."},
    {dd(120), "DDERR_INVALIDMODE\nDirectDraw does not support the requested mode."},
    {dd(130), "DDERR_INVALIDOBJECT\nDirectDraw received a pointer that was an invalid DirectDraw object."},
    {dd(145), "DDERR_INVALIDPIXELFORMAT\nThe pixel format is invalid as specified."},
    {dd(150), "DDERR_INVALIDRECT\nThe provided rectangle is invalid."},
    {dd(160), "DDERR_LOCKEDSURFACES\nThe operation cannot proceed because one or more surfaces are locked."},
    {dd(170), "DDERR_NO3D\nNo 3D hardware or emulation is present."},
    {dd(180), "DDERR_NOALPHAHW\nNo alpha acceleration hardware is present or available."},
    {dd(205), "DDERR_NOCLIPLIST\nNo clip list is available."},
    {dd(210), "DDERR_NOCOLORCONVHW\nNo colour conversion hardware is present or available."},
    {dd(212), "DDERR_NOCOOPERATIVELEVELSET\nThe operation needs a cooperative level, and none has been set."},
    {dd(215), "DDERR_NOCOLORKEY\nThe surface does not currently have a colour key."},
    {dd(220), "DDERR_NOCOLORKEYHW\nNo hardware support for the destination colour key is present or available."},
    {dd(225), "DDERR_NOEXCLUSIVEMODE\nOperation requires the application to have exclusive mode but the application does not have exclusive mode."},
    {dd(230), "DDERR_NOFLIPHW\nFlipping visible surfaces is not supported."},
    {dd(240), "DDERR_NOGDI\nNo GDI is present."},
    {dd(250), "DDERR_NOMIRRORHW\nNo mirroring hardware is present or available."},
    {dd(255), "DDERR_NOTFOUND\nThe requested item was not found."},
    {dd(260), "DDERR_NOOVERLAYHW\nNo overlay hardware is present or available."},
    {dd(280), "DDERR_NORASTEROPHW\nNo hardware support for the requested raster operation is present or available."},
    {dd(290), "DDERR_NOROTATIONHW\nNo rotation hardware is present or available."},
    {dd(310), "DDERR_NOSTRETCHHW\nThe hardware does not support stretching."},
    {dd(316), "DDERR_NOT4BITCOLOR\nThe operation needs a 4-bit palettised surface and the surface is not one."},
    {dd(317), "DDERR_NOT4BITCOLORINDEX\nThe operation needs a 4-bit colour index palette and the palette is not one."},
    {dd(320), "DDERR_NOT8BITCOLOR\nThe operation needs an 8-bit palettised surface and the surface is not one."},
    {dd(330), "DDERR_NOTEXTUREHW\nNo texture mapping hardware is present or available."},
    {dd(335), "DDERR_NOVSYNCHW\nNo hardware support for vertical blank synchronisation is present or available."},
    {dd(340), "DDERR_NOZBUFFERHW\nNo hardware support for depth buffers is present or available."},
    {dd(350), "DDERR_NOZOVERLAYHW\nThe hardware cannot order overlay surfaces by depth."},
    {dd(360), "DDERR_OUTOFCAPS\nThe hardware needed for the operation has already been allocated."},
    {dd(380), "DDERR_OUTOFVIDEOMEMORY\nDirectDraw does not have enough memory to perform the operation."},
    {dd(382), "DDERR_OVERLAYCANTCLIP\nThe hardware does not support clipped overlays."},
    {dd(384), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE\nOnly one colour key can be active on an overlay at a time."},
    {dd(387), "DDERR_PALETTEBUSY\nAccess to the palette is refused because it is locked by another thread."},
    {dd(400), "DDERR_COLORKEYNOTSET\nNo source colour key has been set for the operation."},
    {dd(410), "DDERR_SURFACEALREADYATTACHED\nThe surface is already attached to the surface it was to be attached to."},
    {dd(420), "DDERR_SURFACEALREADYDEPENDENT\nThe surface is already a dependency of the surface it was to be made dependent on."},
    {dd(430), "DDERR_SURFACEBUSY\nAccess to the surface is refused because it is locked by another thread."},
    {dd(440), "DDERR_SURFACEISOBSCURED\nAccess to the surface is refused because it is obscured."},
    {dd(450), "DDERR_SURFACELOST\nAccess to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it."},
    {dd(460), "DDERR_SURFACENOTATTACHED\nThe requested surface is not attached."},
    {dd(470), "DDERR_TOOBIGHEIGHT\nThe requested height is greater than the hardware can handle."},
    {dd(480), "DDERR_TOOBIGSIZE\nThe requested size is greater than the hardware can handle."},
    {dd(490), "DDERR_TOOBIGWIDTH\nThe requested width is greater than the hardware can handle."},
    {dd(510), "DDERR_UNSUPPORTEDFORMAT\nThe requested pixel format is not supported by DirectDraw."},
    {dd(520), "DDERR_UNSUPPORTEDMASK\nThe requested bit mask is not supported by DirectDraw."},
    {dd(537), "DDERR_VERTICALBLANKINPROGRESS\nA vertical blank is in progress."},
    {dd(540), "DDERR_WASSTILLDRAWING\nInforms DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."},
    {dd(560), "DDERR_XALIGN\nThe rectangle was not horizontally aligned on a required boundary."},
    {dd(561), "DDERR_INVALIDDIRECTDRAWGUID\nThe identifier passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
    {dd(562), "DDERR_DIRECTDRAWALREADYCREATED\nA DirectDraw object representing this driver has already been created for this process."},
    {dd(563), "DDERR_NODIRECTDRAWHW\nA hardware-only DirectDraw object cannot be created because the driver has no hardware support."},
    {dd(564), "DDERR_PRIMARYSURFACEALREADYEXISTS\nThis process already has created a primary surface."},
    {dd(565), "DDERR_NOEMULATION\nSoftware emulation is not available."},
    {dd(566), "DDERR_REGIONTOOSMALL\nThe region passed to the clip list is too small."},
    {dd(567), "DDERR_CLIPPERISUSINGHWND\nA clip list cannot be set on a clipper that is already watching a window."},
    {dd(568), "DDERR_NOCLIPPERATTACHED\nNo clipper is attached to the surface."},
    {dd(569), "DDERR_NOHWND\nThe operation needs a window, and none has been set with the cooperative level."},
    {dd(570), "DDERR_HWNDSUBCLASSED\nThe window has been subclassed by another program, so DirectDraw cannot restore its state."},
    {dd(571), "DDERR_HWNDALREADYSET\nThe cooperative window cannot be changed while surfaces or palettes exist."},
    {dd(572), "DDERR_NOPALETTEATTACHED\nNo palette is attached to the surface."},
    {dd(573), "DDERR_NOPALETTEHW\nThere is no hardware support for 16 or 256 colour palettes."},
    {dd(574), "DDERR_BLTFASTCANTCLIP\nA clipper is attached to the source surface of a BltFast call."},
    {dd(575), "DDERR_NOBLTHW\nNo blitter hardware is present."},
    {dd(576), "DDERR_NODDROPSHW\nNo DirectDraw raster operation hardware is available."},
    {dd(577), "DDERR_OVERLAYNOTVISIBLE\nThe overlay position was asked for while the overlay is hidden."},
    {dd(578), "DDERR_NOOVERLAYDEST\nThe overlay position was asked for before a destination was set for the overlay."},
    {dd(579), "DDERR_INVALIDPOSITION\nThe position of the overlay on the destination is no longer legal."},
    {dd(580), "DDERR_NOTAOVERLAYSURFACE\nAn overlay operation was asked of a surface that is not an overlay."},
    {dd(581), "DDERR_EXCLUSIVEMODEALREADYSET\nExclusive mode was asked for while another program already has it."},
    {dd(582), "DDERR_NOTFLIPPABLE\nA flip was asked of a surface that cannot be flipped."},
    {dd(583), "DDERR_CANTDUPLICATE\nPrimary and implicitly created surfaces cannot be duplicated."},
    {dd(584), "DDERR_NOTLOCKED\nAn unlock was asked of a surface that was not locked."},
    {dd(585), "DDERR_CANTCREATEDC\nWindows cannot create any more device contexts."},
    {dd(586), "DDERR_NODC\nNo device context was ever created for this surface."},
    {dd(587), "DDERR_WRONGMODE\nThe surface was created in another display mode and cannot be restored."},
    {dd(588), "DDERR_IMPLICITLYCREATED\nThe surface cannot be restored because it was created implicitly."},
    {dd(589), "DDERR_NOTPALETTIZED\nThe surface in use is not a palettised surface."},
};
// Stops the build when a row is dropped or added without this number being changed too. The 91 are
// the row for 0, the four codes written in full and 86 dd() rows. Only the count is compared: a
// mistyped code, or one entered twice in place of another, still compiles, so compare the codes
// themselves when editing the table.
static_assert(sizeof kErrors / sizeof kErrors[0] == 91, "every DirectDraw code the reports can name");

}  // namespace

// Takes the result signed, as the display calls' results are handed over by the reports in
// POS/vga.cpp, and gives back a pointer into constant data, never null. Those reports pass it on
// to POS_Error, which shows it through "%s", so a percent sign in a text would need no doubling.
const char* DD_ErrorName(int32_t result) {
  // The conversion keeps all 32 bits, since signed to unsigned works modulo 2^32. A lost surface
  // arrives as -2005532222 and becomes 2289435074, which is 0x887601C2 and equals dd(450). The
  // whole value takes part in the comparison, so a bare 450 without the facility bits matches no
  // row.
  const uint32_t code = uint32_t(result);
  // The first row that matches ends the search, so a second row with the same code would never be
  // reached. A result of 0 is found at once, while dd(589) takes all 91 comparisons. That cost is
  // of no weight here, because the display set-up asks for a text only after a call has failed.
  for (const ErrorText& e : kErrors)
    if (e.code == code) return e.text;
  // Reached only when every row has been compared. The number itself is not part of the text, so a
  // new code shows up in a report only as this sentence, until it gets a row of its own.
  return "Unrecognized error value.";
}
