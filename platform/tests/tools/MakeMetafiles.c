/* Writes the metafiles the metafile tests play, with libuemf's record
   builders: MakeMetafiles <folder>. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uemf.h>
#include <uwmf.h>

/* Generates four small drawings as files: two WMFs, which differ by one extra rectangle, and two
   EMFs, which differ in size. Each writer opens a track and a handle table, appends the header
   first, then the drawing records and the end record, and finishes the track before freeing both.
   Pens and brushes must be created through the handle table before they can be selected, and a
   selection holds for the shapes that follow. A failed library call ends the program at once. */
#define RGB3(r, g, b) colorref_set(r, g, b)

/* The do-while wrapper makes the macro a single statement, so it also works as the body of an if
   without braces. The argument is evaluated once, which matters because it appends a record. */
#define CHECK(x)                                         \
  do {                                                   \
    if ((x) != 0) {                                      \
      fprintf(stderr, "MakeMetafiles: %s failed\n", #x); \
      exit(1);                                           \
    }                                                    \
  } while (0)

/* The result lives in one static buffer that the next call overwrites, so use it before calling
   again. Longer paths are cut to 4095 characters. */
static char* Path(const char* Folder, const char* Name) {
  static char AText[4096];
  snprintf(AText, sizeof AText, "%s/%s", Folder, Name);
  return AText;
}

/* Narrows to 16 bits, so coordinates must stay within -32768 to 32767. */
static U_POINT16 P16(int X, int Y) {
  U_POINT16 AP;
  AP.x = (int16_t)X;
  AP.y = (int16_t)Y;
  return AP;
}

/* A 100 x 50 picture without background: a framed red rectangle, an
   ellipse outline around a blue diamond, a green triangle, a black
   polyline; OddColour
   fills one more rectangle with RGB(3, 2, 1). */
static void WriteWMF(const char* File, int OddColour) {
  WMFTRACK* AT = NULL;
  WMFHANDLES* AH = NULL;
  uint32_t APen = 0, ANullPen = 0, ARed = 0, ABlue = 0, AGreen = 0, AOddColour = 0, ANullBrush = 0;
  CHECK(wmf_start(File, 4096, 4096, &AT));
  CHECK(wmf_htable_create(64, 64, &AH));
  /* The size is in inches: 100 units at 96 per inch make 100/96. The header record is built from
     it, after which it is freed here. */
  U_PAIRF* ASize = U_PAIRF_set(100.0f / 96, 50.0f / 96);
  /* The final 1 in this and the later append calls lets the library free the record once it is
     appended, so the builders' results need no cleanup here. */
  CHECK(wmf_header_append((U_METARECORD*)U_WMRHEADER_set(ASize, 96), AT, 1));
  free(ASize);
  CHECK(wmf_append((U_METARECORD*)U_WMRSETWINDOWORG_set(P16(0, 0)), AT, 1));
  CHECK(wmf_append((U_METARECORD*)U_WMRSETWINDOWEXT_set(P16(100, 50)), AT, 1));
  /* The create call stores the new handle in APen and registers it in AH; selecting it later looks
     it up in the same table. */
  CHECK(wmf_append((U_METARECORD*)wcreatepenindirect_set(&APen, AH, U_PEN_set(U_PS_SOLID, 1, RGB3(0, 0, 0))), AT, 1));
  CHECK(
      wmf_append((U_METARECORD*)wcreatepenindirect_set(&ANullPen, AH, U_PEN_set(U_PS_NULL, 1, RGB3(0, 0, 0))), AT, 1));
  CHECK(wmf_append(
      (U_METARECORD*)wcreatebrushindirect_set(&ARed, AH, U_WLOGBRUSH_set(U_BS_SOLID, RGB3(220, 30, 30), 0)), AT, 1));
  CHECK(wmf_append(
      (U_METARECORD*)wcreatebrushindirect_set(&ABlue, AH, U_WLOGBRUSH_set(U_BS_SOLID, RGB3(20, 40, 200), 0)), AT, 1));
  CHECK(wmf_append(
      (U_METARECORD*)wcreatebrushindirect_set(&AGreen, AH, U_WLOGBRUSH_set(U_BS_SOLID, RGB3(10, 180, 60), 0)), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(APen, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(ARed, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)U_WMRRECTANGLE_set(U_RECT16_set(P16(5, 5), P16(45, 30))), AT, 1));
  /* libwmf leaves ellipses unfilled: this one has no brush, and a blue
     diamond lies inside it. */
  CHECK(wmf_append(
      (U_METARECORD*)wcreatebrushindirect_set(&ANullBrush, AH, U_WLOGBRUSH_set(U_BS_NULL, RGB3(0, 0, 0), 0)), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(ANullBrush, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)U_WMRELLIPSE_set(U_RECT16_set(P16(50, 4), P16(96, 46))), AT, 1));
  /* Without a pen the diamond and the triangle are filled but get no outline. */
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(ANullPen, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(ABlue, AH), AT, 1));
  /* The ellipse is centred on (73, 25) with radii 23 and 21; the diamond's corners lie 15 from
     that centre, so it stays inside the outline. */
  U_POINT16 ADiamond[4] = {P16(73, 10), P16(88, 25), P16(73, 40), P16(58, 25)};
  CHECK(wmf_append((U_METARECORD*)U_WMRPOLYGON_set(4, ADiamond), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(ANullPen, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(AGreen, AH), AT, 1));
  U_POINT16 ATriangle[3] = {P16(10, 45), P16(30, 34), P16(44, 47)};
  CHECK(wmf_append((U_METARECORD*)U_WMRPOLYGON_set(3, ATriangle), AT, 1));
  /* A polyline is drawn with the pen alone, so the black one has to be selected again after the
     null pen. */
  CHECK(wmf_append((U_METARECORD*)wselectobject_set(APen, AH), AT, 1));
  U_POINT16 ALine[4] = {P16(2, 2), P16(98, 2), P16(98, 48), P16(60, 48)};
  CHECK(wmf_append((U_METARECORD*)U_WMRPOLYLINE_set(4, ALine), AT, 1));
  /* Drawn last, so this rectangle covers part of the diamond. */
  if (OddColour) {
    CHECK(wmf_append(
        (U_METARECORD*)wcreatebrushindirect_set(&AOddColour, AH, U_WLOGBRUSH_set(U_BS_SOLID, RGB3(3, 2, 1), 0)), AT,
        1));
    CHECK(wmf_append((U_METARECORD*)wselectobject_set(ANullPen, AH), AT, 1));
    CHECK(wmf_append((U_METARECORD*)wselectobject_set(AOddColour, AH), AT, 1));
    CHECK(wmf_append((U_METARECORD*)U_WMRRECTANGLE_set(U_RECT16_set(P16(60, 20), P16(80, 30))), AT, 1));
  }
  /* By now another brush is selected, so the red one is no longer in use when it is deleted. */
  CHECK(wmf_append((U_METARECORD*)wdeleteobject_set(&ARed, AH), AT, 1));
  CHECK(wmf_append((U_METARECORD*)U_WMREOF_set(), AT, 1));
  CHECK(wmf_finish(AT));
  wmf_free(&AT);
  wmf_htable_free(&AH);
}

/* Keeps full 32-bit coordinates, unlike P16. */
static U_POINTL PL(int X, int Y) {
  U_POINTL AP;
  AP.x = X;
  AP.y = Y;
  return AP;
}

/* An enhanced metafile Width x Height pixels large on a 96 dpi reference
   device, with the same shapes scaled to its size. */
static void WriteEMF(const char* File, int Width, int Height) {
  EMFTRACK* AT = NULL;
  EMFHANDLES* AH = NULL;
  uint32_t APen = 0, ARed = 0, ABlue = 0, AGreen = 0;
  CHECK(emf_start(File, 4096, 4096, &AT));
  CHECK(emf_htable_create(64, 64, &AH));
  /* The frame in 0.01 mm; 960 pixels on 254 mm make 96 dpi. */
  const U_RECTL ABounds = rectl_set(PL(0, 0), PL(Width - 1, Height - 1));
  /* A width of 100 pixels gives 264583.3 / 100, rounded to 2646, or 26.46 mm. The frame uses the
     full size, while the pixel bounds are inclusive and end at Width - 1. */
  const U_RECTL AFrame =
      rectl_set(PL(0, 0), PL((int)((Width * 2540.0) / 96 + 0.5), (int)((Height * 2540.0) / 96 + 0.5)));
  CHECK(emf_append(
      (U_ENHMETARECORD*)U_EMRHEADER_set(ABounds, AFrame, NULL, 0, NULL, sizel_set(960, 960), sizel_set(254, 254), 0),
      AT, 1));
  /* Shapes are laid out on a 100 x 50 grid and scaled from there: both factors are 1 for
     shapes.emf and 200 for huge.emf. */
  const double AX = Width / 100.0, AY = Height / 50.0;
  /* A logical pen takes its width from x; y is ignored. */
  U_POINT AWidth;
  AWidth.x = 1;
  AWidth.y = 1;
  CHECK(emf_append((U_ENHMETARECORD*)createpen_set(&APen, AH, logpen_set(U_PS_SOLID, AWidth, RGB3(0, 0, 0))), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)createbrushindirect_set(&ARed, AH, logbrush_set(U_BS_SOLID, RGB3(220, 30, 30), 0)),
                   AT, 1));
  CHECK(emf_append(
      (U_ENHMETARECORD*)createbrushindirect_set(&ABlue, AH, logbrush_set(U_BS_SOLID, RGB3(20, 40, 200), 0)), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)selectobject_set(APen, AH), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)selectobject_set(ARed, AH), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)U_EMRRECTANGLE_set(
                       rectl_set(PL((int)(5 * AX), (int)(5 * AY)), PL((int)(45 * AX), (int)(30 * AY)))),
                   AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)selectobject_set(ABlue, AH), AT, 1));
  /* Unlike in the WMF, the ellipse itself is filled with blue, so no diamond is needed. */
  CHECK(emf_append((U_ENHMETARECORD*)U_EMRELLIPSE_set(
                       rectl_set(PL((int)(50 * AX), (int)(4 * AY)), PL((int)(96 * AX), (int)(46 * AY)))),
                   AT, 1));
  U_POINT16 ATriangle[3] = {P16((int)(10 * AX), (int)(45 * AY)), P16((int)(30 * AX), (int)(34 * AY)),
                            P16((int)(44 * AX), (int)(47 * AY))};
  CHECK(emf_append(
      (U_ENHMETARECORD*)createbrushindirect_set(&AGreen, AH, logbrush_set(U_BS_SOLID, RGB3(10, 180, 60), 0)), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)selectobject_set(AGreen, AH), AT, 1));
  /* The polygon record holds 16-bit points, so the triangle is left out for sizes that could
     overflow them. At 20000 x 10000 its largest coordinates are 8800 and 9400, which fit. */
  if (Width < 30000 && Height < 30000)
    CHECK(emf_append((U_ENHMETARECORD*)U_EMRPOLYGON16_set(ABounds, 3, ATriangle), AT, 1));
  CHECK(emf_append((U_ENHMETARECORD*)U_EMREOF_set(0, NULL, AT), AT, 1));
  /* Finishing completes the header and writes the file, so it comes after the end record and
     before the track is freed. */
  CHECK(emf_finish(AT, AH));
  emf_free(&AT);
  emf_htable_free(&AH);
}

/* Expects an existing folder, since none is created here; a wrong argument count returns 2, while
   a failed library call exits with 1. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: MakeMetafiles <folder>\n");
    return 2;
  }
  WriteWMF(Path(argv[1], "shapes.wmf"), 0);
  WriteWMF(Path(argv[1], "colour321.wmf"), 1);
  WriteEMF(Path(argv[1], "shapes.emf"), 100, 50);
  WriteEMF(Path(argv[1], "huge.emf"), 20000, 10000);
  return 0;
}
