/*
 * Works out which camera wrote a raw file and fills the decoder context with sizes, margins,
 * filter pattern, multipliers and the decoder to run. IdentifyCamera resets the context, picks a
 * container parser by the leading bytes, tidies make and model, sets defaults, and lets the first
 * matching row of kCameraTable override them. The parsers in TIdentify write straight into the
 * context and share its reader position and byte order, so each read depends on the seeks and
 * order changes before it. An empty make or a missing decoder is how the steps signal that a file
 * is refused.
 */
#include "imaging/formats/raw/CameraRawIdentify.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/formats/raw/CameraRawDevelop.h"

namespace vindral {

namespace {

using D = TRawDecoder;
using R = TCameraRule;
using S = TCameraExtra;
using M = TCameraMatrix;

// The rules in the order they are tried.
const TCameraRow kCameraTable[] = {
    {.Model = "PowerShot 600",
     .Height = 613,
     .Width = 854,
     .Filters = 0xE1E4E1E4,
     .Colors = 4,
     .Decoder = D::Canon600,
     .Mul = {1.137f, 1.257f}},
    {.Model = "PowerShot A5|PowerShot A5 Zoom",
     .Height = 776,
     .Width = 960,
     .RawWidth = 992,
     .Filters = 0x1E4E1E4E,
     .Colors = 4,
     .Decoder = D::CanonA5,
     .Mul = {1.5842f, 1.2966f, 1.0419f}},
    {.Model = "PowerShot A50",
     .Height = 968,
     .Width = 1290,
     .RawWidth = 1320,
     .Filters = 0x1B4E4B1E,
     .Colors = 4,
     .Decoder = D::CanonA5,
     .Mul = {1.75f, 1.381f, 0, 1.182f}},
    {.Model = "PowerShot Pro70",
     .Height = 1024,
     .Width = 1552,
     .Filters = 0x1E4B4E1B,
     .Colors = 4,
     .Decoder = D::CanonA5,
     .Mul = {1.389f, 1.343f, 0, 1.034f}},
    {.Model = "PowerShot Pro90 IS",
     .Width = 1896,
     .Filters = 0xB4B4B4B4,
     .Colors = 4,
     .Mul = {1.496f, 1.509f, 0, 1.009f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Model = "PowerShot G1",
     .Key = 2144,
     .Height = 1550,
     .Width = 2088,
     .Top = 8,
     .Left = 4,
     .Filters = 0xB4B4B4B4,
     .Colors = 4,
     .Mul = {1.446f, 1.405f, 1.016f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 2144,
     .Height = 1550,
     .Width = 2088,
     .Top = 8,
     .Left = 4,
     .Mul = {1.785f, 0, 1.266f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 2224,
     .Height = 1448,
     .Width = 2176,
     .Top = 6,
     .Left = 48,
     .Mul = {1.592f, 0, 1.261f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Model = "PowerShot G2|PowerShot S40",
     .Key = 2376,
     .Height = 1720,
     .Width = 2312,
     .Top = 6,
     .Left = 12,
     .Mul = {1.965f, 0, 1.208f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 2376,
     .Height = 1720,
     .Width = 2312,
     .Top = 6,
     .Left = 12,
     .Mul = {1.855f, 0, 1.339f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 2672,
     .Height = 1960,
     .Width = 2616,
     .Top = 6,
     .Left = 12,
     .Mul = {1.895f, 0, 1.403f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Model = "EOS Kiss Digital",
     .Key = 3152,
     .Height = 2056,
     .Width = 3088,
     .Top = 12,
     .Left = 64,
     .Mul = {1.882f, 0, 1.094f},
     .Maximum = 16000},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 3152,
     .Height = 2056,
     .Width = 3088,
     .Top = 12,
     .Left = 64,
     .Mul = {2.242f, 0, 1.245f},
     .Maximum = 16000},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 3160,
     .Height = 2328,
     .Width = 3112,
     .Top = 12,
     .Left = 44,
     .Mul = {1.85f, 0, 1.53f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Canon",
     .Key = 3344,
     .Height = 2472,
     .Width = 3288,
     .Top = 6,
     .Left = 4,
     .Mul = {1.621f, 0, 1.528f}},
    {.Model = "EOS-1D", .Height = 1662, .Width = 2496, .Mul = {1.976f, 0, 1.282f}, .DataOffset = 288912},
    {.Model = "EOS-1DS",
     .Height = 2718,
     .Width = 4082,
     .Mul = {1.66f, 0, 1.13f},
     .Maximum = 14464,
     .DataOffset = 289168},
    {.Model = "EOS-1D Mark II|EOS 20D",
     .RawHeight = 2360,
     .RawWidth = 3596,
     .Top = 12,
     .Left = 74,
     .Filters = 0x94949494,
     .Mul = {1.95f, 0, 1.36f},
     .Extra = S::VisibleRawMinusMargins},
    {.Model = "EOS-1Ds Mark II",
     .RawHeight = 3349,
     .RawWidth = 5108,
     .Top = 13,
     .Left = 98,
     .Filters = 0x94949494,
     .Mul = {1.609f, 0, 1.848f},
     .Maximum = 14848,
     .Extra = S::VisibleRawMinusMargins},
    {.Model = "EOS D2000C", .Mul = {0, 0, 1.25f}, .Black = 800},
    {.Model = "D1", .Filters = 0x16161616, .Mul = {0.838f, 0, 1.095f}},
    {.Model = "D1H", .Filters = 0x16161616, .Mul = {2.301f, 0, 1.129f}},
    {.Model = "D1X", .Width = 4024, .Filters = 0x16161616, .Mul = {1.91f, 0, 1.22f}, .YMag = 2},
    {.Model = "D100", .Filters = 0x61616161, .Mul = {2.374f, 0, 1.677f}, .Maximum = 15632, .Extra = S::D100Packed},
    {.Model = "D2H", .Width = 2482, .Left = 6, .Filters = 0x49494949, .Mul = {2.8f, 0, 1.2f}},
    {.Model = "D70", .Filters = 0x16161616, .Mul = {2.043f, 0, 1.625f}},
    {.Model = "E950",
     .Height = 1203,
     .Width = 1616,
     .Filters = 0x4B4B4B4B,
     .Colors = 4,
     .Decoder = D::NikonE950,
     .Mul = {1.18193f, 0, 1.16452f, 1.1725f},
     .Matrix = M::E950},
    {.Model = "E990", .Height = 1540, .Width = 2064, .Colors = 4, .Extra = S::E990Test},
    {.Model = "E2100", .Width = 1616, .Extra = S::E2100Test},
    {.Model = "E4300", .Height = 1710, .Width = 2288, .Filters = 0x16161616, .Extra = S::MinoltaZ2Test},
    {.Model = "E4500",
     .Height = 1708,
     .Width = 2288,
     .Filters = 0xB4B4B4B4,
     .Colors = 4,
     .Mul = {1.3f, 1.3f, 0, 1.148f}},
    {.Model = "E5000|E5700", .Filters = 0xB4B4B4B4, .Colors = 4, .Mul = {1.3f, 1.3f, 0, 1.148f}},
    {.Model = "E5400", .Filters = 0x16161616, .Mul = {1.7f, 0, 1.344f}},
    {.Model = "E8700|E8800", .Filters = 0x16161616, .Mul = {2.131f, 0, 1.3f}},
    {.Model = "FinePixS2Pro",
     .Height = 3584,
     .Width = 3583,
     .Filters = 0x61616161,
     .Decoder = D::FujiS2Pro,
     .Mul = {1.424f, 0, 1.718f},
     .Black = 512},
    {.Model = "FinePix S5000",
     .Height = 2499,
     .Width = 2500,
     .Filters = 0x49494949,
     .Decoder = D::FujiS5000,
     .Mul = {1.639f, 0, 1.438f},
     .Maximum = 0xF800},
    {.Model = "FinePix S7000",
     .Height = 3587,
     .Width = 3588,
     .Filters = 0x49494949,
     .Decoder = D::FujiS7000,
     .Mul = {1.62f, 0, 1.38f},
     .Maximum = 0xF800},
    {.Model = "FinePix E550",
     .Height = 3587,
     .Width = 3588,
     .Filters = 0x49494949,
     .Decoder = D::FujiS7000,
     .Mul = {1.45f, 0, 1.25f},
     .Maximum = 0xF800},
    {.Model = "FinePix F700|FinePix S20Pro",
     .Height = 2523,
     .Width = 2524,
     .Filters = 0x49494949,
     .Decoder = D::FujiF700,
     .Mul = {1.639f, 0, 1.438f},
     .Maximum = 0x3E00},
    {.Model = "Digital Camera KD-400Z",
     .Height = 1712,
     .Width = 2312,
     .RawWidth = 2336,
     .Mul = {1.42f, 0, 1.25f},
     .DataOffset = 4034,
     .MinoltaHeader = 2032},
    {.Model = "Digital Camera KD-510Z",
     .Height = 1956,
     .Width = 2607,
     .RawWidth = 2624,
     .Filters = 0x61616161,
     .Mul = {1.42f, 0, 1.25f},
     .DataOffset = 4032,
     .MinoltaHeader = 2032},
    {.Rule = R::MakeModelPrefix,
     .Make = "MINOLTA",
     .Model = "DiMAGE A",
     .Decoder = D::Packed12,
     .Mul = {1.42f, 0, 1.25f},
     .Extra = S::MinoltaAMaximum},
    {.Rule = R::MakeModelPrefix,
     .Make = "MINOLTA",
     .Model = "DiMAGE G4",
     .Height = 1716,
     .Width = 2304,
     .Filters = 0x61616161,
     .Mul = {1.42f, 0, 1.25f},
     .DataOffset = 5056,
     .MinoltaHeader = 2078},
    {.Rule = R::MakeModelPrefix,
     .Make = "MINOLTA",
     .Model = "DiMAGE G5",
     .Height = 1956,
     .Width = 2607,
     .RawWidth = 2624,
     .Filters = 0x61616161,
     .Mul = {1.42f, 0, 1.25f},
     .DataOffset = 4016,
     .MinoltaHeader = 1936},
    {.Rule = R::MakeModelPrefix,
     .Make = "MINOLTA",
     .Model = "DiMAGE G6",
     .Height = 2136,
     .Width = 2848,
     .Filters = 0x61616161,
     .Mul = {1.42f, 0, 1.25f},
     .DataOffset = 4032,
     .MinoltaHeader = 2030},
    {.Rule = R::MakeModelPrefix,
     .Make = "MINOLTA",
     .Model = "DiMAGE G",
     .Filters = 0x61616161,
     .Mul = {1.42f, 0, 1.25f},
     .MinoltaHeader = -2},
    {.Rule = R::MakeNoCase,
     .Make = "MINOLTA",
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = -2,
     .Mul = {1.42f, 0, 1.25f},
     .Maximum = 15860},
    {.Model = "*ist D",
     .Height = 2024,
     .Width = 3040,
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = -2,
     .Mul = {1.76f, 1.07f},
     .DataOffset = 65536},
    {.Model = "Optio S",
     .Height = 1544,
     .Width = 2068,
     .RawWidth = 3136,
     .Decoder = D::Packed12,
     .Mul = {1.506f, 0, 1.152f}},
    {.Model = "Optio S4",
     .Height = 1737,
     .Width = 2324,
     .RawWidth = 3520,
     .Decoder = D::Packed12,
     .Mul = {1.308f, 0, 1.275f}},
    {.Rule = R::MakeRawHeight,
     .Make = "Phase One",
     .Key = 2060,
     .Height = 2048,
     .Width = 3080,
     .Top = 5,
     .Left = 22,
     .Decoder = D::PhaseOne,
     .Mul = {1.331f, 0, 1.154f},
     .Maximum = 0xFFFF,
     .SetModel = "LightPhase",
     .Extra = S::PhaseOnePattern},
    {.Rule = R::MakeRawHeight,
     .Make = "Phase One",
     .Key = 2682,
     .Height = 2672,
     .Width = 4012,
     .Top = 5,
     .Left = 26,
     .Decoder = D::PhaseOne,
     .Maximum = 0xFFFF,
     .SetModel = "H10",
     .Extra = S::PhaseOnePattern},
    {.Rule = R::MakeRawHeight,
     .Make = "Phase One",
     .Key = 4128,
     .Height = 4098,
     .Width = 4098,
     .Top = 20,
     .Left = 26,
     .Decoder = D::PhaseOne,
     .Mul = {1.963f, 0, 1.43f},
     .Maximum = 0xFFFF,
     .SetModel = "H20",
     .Extra = S::PhaseOnePattern},
    {.Rule = R::MakeRawHeight,
     .Make = "Phase One",
     .Key = 5488,
     .Height = 5458,
     .Width = 4098,
     .Top = 20,
     .Left = 26,
     .Decoder = D::PhaseOne,
     .Mul = {2.8f, 0, 1.2f},
     .Maximum = 0xFFFF,
     .SetModel = "H25",
     .Extra = S::PhaseOnePattern},
    {.Rule = R::Make, .Make = "Phase One", .Decoder = D::PhaseOne, .Maximum = 0xFFFF, .Extra = S::PhaseOnePattern},
    {.Model = "Ixpress",
     .Height = 4084,
     .Width = 4080,
     .Filters = 0x49494949,
     .Decoder = D::Ixpress,
     .Mul = {1.963f, 0, 1.43f},
     .Maximum = 0xFFFF},
    {.Rule = R::Make,
     .Make = "Sinar",
     .Filters = 0x61616161,
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = 0,
     .Maximum = 0xFFFF,
     .DataOffset = 68,
     .Extra = S::SinarHeader},
    {.Rule = R::Make,
     .Make = "Leaf",
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = 0,
     .Mul = {1.1629f, 0, 1.3556f},
     .Maximum = 0xFFFF,
     .Extra = S::LeafPattern},
    {.Model = "DIGILUX 2|DMC-LC1",
     .Height = 1928,
     .Width = 2568,
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderII,
     .UnpackedShift = 2,
     .Mul = {1.883f, 0, 1.367f},
     .DataOffset = 1024},
    {.Model = "E-1",
     .Filters = 0x61616161,
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderII,
     .UnpackedShift = 2,
     .Mul = {1.57f, 0, 1.48f}},
    {.Model = "E-10", .Decoder = D::Unpacked, .UnpackedOrder = kOrderMM, .UnpackedShift = 2, .Mul = {1.43f, 0, 1.77f}},
    {.Rule = R::ModelPrefix,
     .Model = "E-20",
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = 2,
     .Mul = {1.43f, 0, 1.77f},
     .Black = 640},
    {.Model = "C5050Z", .Filters = 0x16161616, .Decoder = D::OlympusC, .Mul = {1.533f, 0, 1.88f}},
    {.Model = "C5060WZ", .Decoder = D::OlympusC, .Mul = {2.285f, 0, 1.023f}},
    {.Model = "C8080WZ", .Filters = 0x16161616, .Decoder = D::OlympusC, .Mul = {2.335f, 0, 1.323f}},
    {.Model = "N DIGITAL",
     .Height = 2047,
     .Width = 3072,
     .Filters = 0x61616161,
     .Decoder = D::Packed12,
     .Mul = {1.366f, 0, 1.251f},
     .DataOffset = 6656},
    {.Model = "DSC-F828",
     .Height = 2460,
     .Width = 3288,
     .RawWidth = 3360,
     .Left = 5,
     .Filters = 0xB4B4B4B4,
     .Colors = 4,
     .Decoder = D::Sony,
     .Mul = {1.512f, 1.02f, 1.405f},
     .Matrix = M::F828},
    {.Rule = R::MakeRawWidth,
     .Make = "Rollei",
     .Key = 1316,
     .Height = 1030,
     .Width = 1300,
     .Top = 1,
     .Left = 6,
     .Filters = 0x16161616,
     .Decoder = D::Rollei,
     .Mul = {1.8f, 0, 1.3f}},
    {.Rule = R::MakeRawWidth,
     .Make = "Rollei",
     .Key = 2568,
     .Height = 1960,
     .Width = 2560,
     .Top = 2,
     .Left = 8,
     .Filters = 0x16161616,
     .Decoder = D::Rollei,
     .Mul = {1.8f, 0, 1.3f}},
    {.Rule = R::Make, .Make = "Rollei", .Filters = 0x16161616, .Decoder = D::Rollei, .Mul = {1.8f, 0, 1.3f}},
    {.Rule = R::Make,
     .Make = "SIGMA",
     .Filters = 0,
     .Decoder = D::Foveon,
     .Mul = {1.179f, 0, 0.713f},
     .Maximum = 5600,
     .Matrix = M::Sigma,
     .Extra = S::Sigma},
    {.Model = "PC-CAM 600",
     .Height = 768,
     .Width = 1024,
     .Filters = 0x49494949,
     .Decoder = D::EightBit,
     .Mul = {1.14f, 0, 2.73f},
     .DataOffset = 1024},
    {.Model = "QV-2000UX", .Height = 1208, .Width = 1632, .Decoder = D::EightBit, .DataOffset = 3264},
    {.Model = "QV-3*00EX", .Height = 1546, .Width = 2070, .RawWidth = 2080, .Decoder = D::EightBit},
    {.Model = "QV-4000",
     .Height = 1700,
     .Width = 2260,
     .Decoder = D::Unpacked,
     .UnpackedOrder = kOrderMM,
     .UnpackedShift = 2},
    {.Model = "QV-5700", .Height = 1924, .Width = 2576, .Decoder = D::CasioQV5700},
    {.Model = "EX-P600",
     .Height = 2142,
     .Width = 2844,
     .RawWidth = 4288,
     .Decoder = D::Packed12,
     .Mul = {2.356f, 1.069f}},
    {.Rule = R::Make, .Make = "Nucore", .Filters = 0x61616161, .Decoder = D::Nucore},
    {.Rule = R::MakeNoCase, .Make = "KODAK", .Filters = 0x61616161, .Extra = S::KodakRows},
};

// Tried in ApplyExtra after the general KODAK row has been applied, so a row here holds just the
// differences. The first match wins. For DCS420 the width read from the file shrinks by 4 and the
// left margin becomes 2.
const TCameraRow kKodakModelTable[] = {
    {.Model = "NC2000F", .Left = 1, .Mul = {1.509f, 0, 2.686f}, .WidthDelta = -4, .CurveLength = 176},
    {.Model = "EOSDCS3B", .Left = 2, .Mul = {1.629f, 0, 2.767f}, .WidthDelta = -4},
    {.Model = "EOSDCS1", .Left = 2, .Mul = {1.386f, 0, 2.405f}, .WidthDelta = -4},
    {.Model = "DCS315C", .Mul = {0, 1.068f, 1.036f}, .Black = 32},
    {.Model = "DCS330C", .Mul = {0, 1.012f, 1.804f}, .Black = 32},
    {.Model = "DCS420", .Left = 2, .Mul = {1.327f, 0, 2.074f}, .WidthDelta = -4},
    {.Model = "DCS460", .Left = 2, .Mul = {1.724f, 0, 2.411f}, .WidthDelta = -4},
    {.Model = "DCS460A", .Left = 2, .Filters = 0, .Colors = 1, .WidthDelta = -4},
    {.Model = "DCS520C", .Mul = {1.006f, 0, 1.858f}, .Black = 720},
    {.Model = "DCS560C", .Mul = {0, 1.053f, 1.703f}, .Black = 750},
    {.Model = "DCS620C", .Mul = {0, 1.002f, 1.818f}, .Black = 720},
    {.Model = "DCS62$", .Mul = {1.486f, 0, 1.28f}, .Black = 740, .CMY = true},
    {.Model = "DCS660C", .Mul = {1.156f, 0, 1.626f}, .Black = 855},
    {.Model = "DCS660M", .Filters = 0, .Colors = 1, .Black = 855},
    {.Model = "DCS72$", .Mul = {1.35f, 0, 1.18f}, .CMY = true},
    {.Model = "DCS760C", .Mul = {1.06f, 0, 1.72f}},
    {.Model = "DCS760M", .Filters = 0, .Colors = 1},
    {.Model = "ProBack", .Mul = {1.06f, 0, 1.385f}},
    {.Rule = R::Model2Prefix, .Model = "PB645C", .Mul = {1.0497f, 0, 1.3306f}},
    {.Rule = R::Model2Prefix, .Model = "PB645H", .Mul = {1.201f, 0, 1.5061f}},
    {.Rule = R::Model2Prefix, .Model = "PB645M", .Mul = {1.01755f, 0, 1.5424f}},
    {.Rule = R::ModelNoCase, .Model = "DCS Pro 14n", .Mul = {0, 1.0323f, 1.258f}},
    {.Rule = R::ModelNoCase, .Model = "DCS Pro 14nx", .Mul = {1.336f, 0, 1.3155f}},
    {.Rule = R::ModelNoCase, .Model = "DCS Pro SLR/c", .Mul = {1.425f, 0, 1.293f}},
    {.Rule = R::ModelNoCase, .Model = "DCS Pro SLR/n", .Mul = {1.324f, 0, 1.483f}},
};

// Sizes that depend on the file size are applied in code (DC20, DC25, DC120).
const TCameraRow kKodakDCTable[] = {
    {.Model = "DC20",
     .Height = 242,
     .Filters = 0x8D8D8D8D,
     .Colors = 4,
     .Decoder = D::KodakEasy,
     .Mul = {0, 1.179f, 1.209f, 1.036f},
     .Matrix = M::DC20},
    {.Rule = R::ModelContains,
     .Model = "DC25",
     .Height = 242,
     .Filters = 0xB4B4B4B4,
     .Colors = 4,
     .Decoder = D::KodakEasy,
     .SetModel = "DC25"},
    {.Model = "Digital Camera 40",
     .Height = 512,
     .Width = 768,
     .Decoder = D::KodakRADC,
     .DataOffset = 1152,
     .SetModel = "DC40"},
    {.Rule = R::ModelContains,
     .Model = "DC50",
     .Height = 512,
     .Width = 768,
     .Decoder = D::KodakRADC,
     .DataOffset = 19712,
     .SetModel = "DC50"},
    {.Rule = R::ModelContains, .Model = "DC120", .Height = 976, .Width = 848, .SetModel = "DC120"},
};

// Last resort for files whose first bytes match no container: the exact byte count names the
// camera. The names must be spelled as the camera tables expect them. A file of 62464 bytes
// becomes Kodak DC20, goes through the KODAK row to kKodakDCTable and ends with a width of 249.
const TFileSizeCamera kFileSizeTable[] = {
    {62464, "Kodak", "DC20"},        {124928, "Kodak", "DC20"},          {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},     {4771840, "NIKON", "E990"},         {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},     {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"}, {6218368, "Casio", "QV-5700"},      {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},   {4841984, "Pentax", "Optio S"},     {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

// Spellings to which a longer make is reduced by a case-sensitive search, so "NIKON CORPORATION"
// becomes "NIKON". The table rows that compare the make exactly depend on these spellings.
const char* const kMakeNames[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};

bool StartsWith(std::string_view Text, std::string_view Prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal
  // instead of being read past its end.
  return Text.substr(0, Prefix.size()) == Prefix;
}

bool EqualNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  // The casts matter because tolower is undefined for negative values, which a plain char above
  // 127 can have.
  for (size_t AI = 0; AI < A.size(); ++AI)
    if (std::tolower(static_cast<unsigned char>(A[AI])) != std::tolower(static_cast<unsigned char>(B[AI])))
      return false;
  return true;
}

// Compares whole names between the bars: "E5000|E5700" accepts "E5700" but not "E570".
bool InList(std::string_view Text, std::string_view List) {
  while (true) {
    const size_t ABar = List.find('|');
    // Without a further bar ABar is npos and substr takes the rest, so the last name is compared
    // before the loop gives up.
    if (Text == List.substr(0, ABar)) return true;
    if (ABar == std::string_view::npos) return false;
    List.remove_prefix(ABar + 1);
  }
}

// first / second; a zero denominator leaves the camera balance unusable.
float Ratio(float Num, float Den, bool& Unusable) {
  if (Den == 0) {
    // The flag stays set until CheckWb reads it, so one call after two ratios catches a zero
    // divisor in either.
    Unusable = true;
    return -1;
  }
  return Num / Den;
}

// The state of one identification beyond the context.
struct TIdentify {
  // Results go directly into the caller's context; a parser that gives up halfway leaves what it
  // had already stored.
  TRawDecoderContext& C;
  int64_t FileSize = 0;
  // The first 32 bytes of the file, filled by IdentifyCamera and needed again in ApplyExtra for
  // the Sinar signature.
  uint8_t Head[32] = {};
  // Each directory of the chain may overwrite these, so after ParseTiff they hold the last size
  // met there.
  int TiffWidth = 0, TiffHeight = 0;
  // Two readings of tag 273: StripValue is the value field itself, StripOffset the 32-bit number
  // found at the place it points to. ParseTiff takes the first for Canon and the second for
  // Olympus.
  int64_t StripOffset = 0, StripValue = 0;
  // Once set it stays set, so ParseTiff can clear the make even if a later directory has filled it
  // in again.
  bool Adobe = false;
  // The white balance index from CIFF record 0x102A; -1 until that record is met. Records handled
  // later in the walk use it, so their order in the heap counts.
  int Wbi = -1;
  bool WbUnusable = false;
  // Holds absolute positions of TIFF directories and, as negative numbers, those of CIFF heaps, so
  // the two kinds cannot collide.
  std::set<int64_t> Visited;
  // One nesting count for TIFF, Exif and CIFF parsing; at 8 a further level is ignored.
  int Depth = 0;

  explicit TIdentify(TRawDecoderContext& AC) : C(AC) {}

  // Moves the reader, so a caller that goes on reading entries has to seek again. The result has
  // at most 63 characters.
  std::string Text64(int64_t Pos) {
    C.Seek(Pos);
    return C.ReadText(64).substr(0, 63);
  }
  void CheckWb() {
    // A zero divisor in the blue ratio must spoil the red one too. With red at 2.0 and blue
    // divided by zero, CamRed still becomes -1, the mark for an unusable balance.
    if (WbUnusable) C.CamRed = -1;
    // Cleared so that a later record with good values is judged on its own.
    WbUnusable = false;
  }

  void ParseMakerNote(int64_t Pos);
  void ParseExif(int64_t Base, int64_t Pos);
  void ParseSubIfd(int64_t Base, int64_t Pos);
  bool ParseTiffIfd(int64_t Base);
  void ParseTiff(int64_t Base);
  void ParseCiff(int64_t Offset, int64_t Length);
  void CiffWhiteSamples();
  void CiffCameraRGB();
  void ParseMinoltaHeader(int64_t Pos);
  void ParseNucore();
  void ParseRollei();
  void ParseFoveon();
};

// The number of 12-byte entries that fit between Pos and the end.
int EntryLimit(TRawDecoderContext& C, int64_t Pos, int Count) {
  // Negative when Pos lies behind the end of the file; the clamp below turns that into no entries.
  const int64_t AFit = (C.Size() - Pos) / 12;
  // With 100 bytes left and a stated count of 20, 8 entries are walked. The cap of 4096 bounds the
  // work for large counts.
  return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(Count, AFit), 0, 4096));
}

// Walks the maker's private directory for white balance and curve position. Offsets count from the
// embedded TIFF header in notes that start with the Nikon mark, and from the start of the file in
// the others. It leaves the reader anywhere, so callers seek before their next entry.
void TIdentify::ParseMakerNote(int64_t Pos) {
  // A Nikon note may use another byte order than the file around it; the caller's directory still
  // has to be read in the old one.
  const uint16_t ASavedOrder = C.Order;
  C.Seek(Pos);
  uint8_t ABuf[10];
  C.ReadBytes(ABuf, 10);
  int64_t ABase = 0;
  if (std::memcmp(ABuf, "Nikon\0", 6) == 0) {
    ABase = C.Tell();
    // Both bytes of a TIFF order mark are equal, so this read gives the same number whichever
    // order is in force.
    C.Order = C.Get2();
    C.Get2();
    C.Seek(ABase + C.Get4());
  } else {
    // The Olympus mark takes 8 bytes before the directory; other notes are taken to begin with the
    // directory itself.
    C.Seek(Pos + (std::memcmp(ABuf, "OLYMP\0", 6) == 0 ? 8 : 0));
  }
  // Must be taken before the count is read: Tell plus 2 is the first entry just because the reader
  // still stands on the count.
  const int64_t AStart = C.Tell() + 2;
  const int AEntries = EntryLimit(C, AStart, C.Get2());
  for (int AI = 0; AI < AEntries; ++AI) {
    C.Seek(AStart + AI * 12);
    const int ATag = C.Get2();
    const int AType = C.Get2();
    C.Get4();
    // A 16-bit value sits in the first two bytes of the field. Read as 32 bits in big-endian
    // order, a 5 would come out as 327680.
    const int64_t AVal = AType == 3 ? C.Get2() : C.Get4();
    const int64_t AAt = ABase + AVal;
    if (ATag == 12) {
      C.Seek(AAt);
      // Separate declarators are evaluated from left to right, so the four numbers are taken in
      // file order. As arguments of a single call they would have no fixed order.
      const float A = static_cast<float>(C.Get4()), B = static_cast<float>(C.Get4());
      const float E = static_cast<float>(C.Get4()), F = static_cast<float>(C.Get4());
      C.CamRed = Ratio(A, B, WbUnusable);
      C.CamBlue = Ratio(E, F, WbUnusable);
      CheckWb();
    } else if (ATag == 140) {
      C.CurveOffset = AAt + 2112;
    } else if (ATag == 150) {
      C.CurveOffset = AAt + 2;
    } else if (ATag == 151) {
      // The model still has the make in front and its trailing blank here, because IdentifyCamera
      // trims both after the containers are parsed.
      if (C.Model == "NIKON D100 ") {
        C.Seek(AAt + 72);
        C.CamRed = C.Get2() / 256.0f;
        C.CamBlue = C.Get2() / 256.0f;
      } else if (C.Model == "NIKON D2H" || C.Model == "NIKON D70") {
        C.Seek(AAt + (C.Model == "NIKON D2H" ? 10 : 20));
        float AV[4];
        for (float& AX : AV) AX = C.Get2();
        C.CamRed = Ratio(AV[0], AV[1], WbUnusable);
        // The two models store the blue pair in opposite order: fourth by third for the D2H, third
        // by fourth for the D70.
        C.CamBlue = C.Model == "NIKON D2H" ? Ratio(AV[3], AV[2], WbUnusable) : Ratio(AV[2], AV[3], WbUnusable);
        CheckWb();
      }
    } else if (ATag == 4119) {
      // Fixed point with 8 fraction bits: 384 gives 1.5.
      C.CamRed = static_cast<float>(AVal) / 256.0f;
    } else if (ATag == 4120) {
      C.CamBlue = static_cast<float>(AVal) / 256.0f;
    }
  }
  C.Order = ASavedOrder;
}

// Looks just for the maker note, tag 37500. The make must have been read by then, which holds for
// sorted directories since tag 271 comes before the Exif pointer 34665.
void TIdentify::ParseExif(int64_t Base, int64_t Pos) {
  C.Seek(Pos);
  const int64_t AStart = Pos + 2;
  const int AEntries = EntryLimit(C, AStart, C.Get2());
  for (int AI = 0; AI < AEntries; ++AI) {
    C.Seek(AStart + AI * 12);
    const int ATag = C.Get2();
    C.Get2();
    C.Get4();
    const int64_t AVal = C.Get4();
    if (ATag == 37500 && (StartsWith(C.Make, "NIKON") || StartsWith(C.Make, "OLYMPUS"))) ParseMakerNote(Base + AVal);
  }
}

void TIdentify::ParseSubIfd(int64_t Base, int64_t Pos) {
  // A directory already read is skipped, which also ends chains of directories that refer to each
  // other.
  if (!Visited.insert(Pos).second) return;
  C.Seek(Pos);
  // The count is read here and leaves the reader on the first entry, at Pos + 2, where the loop
  // starts without a seek.
  const int AEntries = EntryLimit(C, Pos + 2, C.Get2());
  // The entries follow one another without a seek back: a value read
  // elsewhere moves the reader, as the camera files expect.
  for (int AI = 0; AI < AEntries && !C.DataEnded; ++AI) {
    const int ATag = C.Get2();
    const int AType = C.Get2();
    const int64_t ACount = C.Get4();
    int64_t AVal;
    if (AType == 3 && ACount < 3) {
      AVal = C.Get2();
      // Skips the unused half of the 4-byte value field, which keeps the loop in step with the
      // 12-byte entries.
      C.Get2();
    } else {
      AVal = C.Get4();
    }
    switch (ATag) {
      case 256:
        C.RawWidth = static_cast<int>(AVal);
        break;
      case 257:
        C.RawHeight = static_cast<int>(AVal);
        break;
      case 259:
        C.TiffCompress = static_cast<int>(AVal);
        break;
      case 262:
        C.TiffPhotometric = static_cast<int>(AVal);
        break;
      case 273:
        // One strip has its offset in the entry itself; with several, the entry points to a list
        // and the first strip gives the start of the data.
        if (ACount == 1) {
          C.DataOffset = AVal;
        } else {
          C.Seek(Base + AVal);
          C.DataOffset = C.Get4();
        }
        break;
      case 291:
        C.CurveOffset = AVal;
        // Limited before the cast, so a huge count cannot overflow the int.
        C.CurveLength = static_cast<int>(std::min<int64_t>(ACount, 1 << 20));
        break;
      default:
        break;
    }
  }
}

// Reads one directory at the current position and leaves the reader on the link to the next one,
// which ParseTiff reads at once. Sub-directories and Exif data are followed from here. ParseTiff
// ignores the result.
bool TIdentify::ParseTiffIfd(int64_t Base) {
  bool ATiles = false;
  int64_t ATileOffset = 0;
  // One bit and one sample are what TIFF assumes when the tags are absent, so tiles without a
  // stated depth do not pass the Leaf test below.
  int ABits = 1, ASamples = 1;
  const int64_t AStart = C.Tell() + 2;
  const int AEntries = EntryLimit(C, AStart, C.Get2());
  for (int AI = 0; AI < AEntries; ++AI) {
    // Needed for each entry, since text, strip lists and sub-directories move the reader away.
    C.Seek(AStart + AI * 12);
    const int ATag = C.Get2();
    const int AType = C.Get2();
    int64_t ACount = C.Get4();
    const int64_t AVal = AType == 3 && ACount < 3 ? C.Get2() : C.Get4();
    const int64_t AAt = Base + AVal;
    switch (ATag) {
      case 17:
        C.CamRed = static_cast<float>(AVal) / 256.0f;
        break;
      case 18:
        C.CamBlue = static_cast<float>(AVal) / 256.0f;
        break;
      case 256:
        TiffWidth = static_cast<int>(AVal);
        break;
      case 257:
        TiffHeight = static_cast<int>(AVal);
        break;
      case 271:
        C.Make = Text64(AAt);
        break;
      case 272:
        C.Model = Text64(AAt);
        break;
      case 273:
        StripValue = AVal;
        // Done for a single strip too, where the number read is the start of the image data and
        // not an offset. ParseTiff decides by make which of the two results counts.
        C.Seek(AAt);
        StripOffset = C.Get4();
        break;
      case 291:
        C.CurveOffset = AVal;
        C.CurveLength = static_cast<int>(std::min<int64_t>(ACount, 1 << 20));
        break;
      case 305:
        if (StartsWith(Text64(AAt), "Adobe")) {
          Adobe = true;
          // Clearing the make leads to a refusal later. The flag repeats the clearing after the
          // whole chain, as another directory may name the make again.
          C.Make.clear();
        }
        break;
      case 258:
        // With several samples the value is an offset to the list of depths. It becomes 0 so that
        // it cannot pass for 16 bits.
        ABits = ACount == 1 ? static_cast<int>(AVal) : 0;
        break;
      case 277:
        ASamples = static_cast<int>(AVal);
        break;
      case 324:
        ATiles = true;
        // A single tile has its offset in the entry; otherwise the first number of the list is
        // used.
        if (ACount < 2) {
          ATileOffset = AVal;
        } else {
          C.Seek(AAt);
          ATileOffset = C.Get4();
        }
        break;
      case 330:
        // Other makes than Kodak get at most the first two sub-directories. Since ParseSubIfd
        // overwrites the raw size and offset each time, the number visited decides which image is
        // decoded. The comparison uses the make as the file spells it.
        if (ACount > 2 && C.Make != "Kodak") ACount = 2;
        if (ACount == 1) {
          ParseSubIfd(Base, AAt);
        } else {
          ACount = std::min<int64_t>(ACount, 64);
          for (int AK = 0; AK < ACount; ++AK) {
            // ParseSubIfd moves the reader, so each offset is fetched from its own computed place.
            C.Seek(AAt + AK * 4);
            ParseSubIfd(Base, Base + C.Get4());
          }
        }
        break;
      case 33405:
        // Read just by the rows of kKodakModelTable that match on the second model name.
        C.Model2 = Text64(AAt);
        break;
      case 34665:
        if (Depth < 8) {
          ++Depth;
          ParseExif(Base, AAt);
          --Depth;
        }
        break;
      default:
        break;
    }
  }
  // Tiles mark a Leaf back, but only a single 16-bit sensor plane is one:
  // ordinary tiled pictures are not camera files.
  if (ATiles && ABits == 16 && ASamples == 1) {
    C.Make = "Leaf";
    C.RawWidth = TiffWidth;
    C.RawHeight = TiffHeight;
    C.DataOffset = ATileOffset;
  }
  // The link to the next directory follows the last entry, while the tags above may have left the
  // reader anywhere.
  C.Seek(AStart + AEntries * 12);
  return false;
}

// Walks the chain of main directories from a TIFF header at Base and then settles make and data
// offset. Offsets inside count from Base, such as 12 in an Exif JPEG or 48 in an MRM file. The
// byte order it finds stays in force after the return.
void TIdentify::ParseTiff(int64_t Base) {
  if (Depth >= 8) return;
  ++Depth;
  C.Seek(Base);
  C.Order = C.Get2();
  C.Get2();
  // Cleared per call, so the size tests below cannot see numbers from an earlier header.
  TiffWidth = TiffHeight = 0;
  int64_t AOffset = C.Get4();
  // A zero link ends the chain as TIFF defines it; a link behind the end of the file or a reader
  // that ran out ends it too.
  while (AOffset != 0 && Base + AOffset < C.Size() && !C.DataEnded) {
    // A directory chain that points back into itself ends here.
    if (!Visited.insert(Base + AOffset).second) break;
    C.Seek(Base + AOffset);
    ParseTiffIfd(Base);
    AOffset = C.Get4();
  }
  if (StartsWith(C.Make, "OLYMPUS")) {
    C.Make = "OLYMPUS";
    C.RawWidth = TiffWidth;
    // Rounds up to an even number of rows: 1923 becomes 1924, and 1924 stays.
    C.RawHeight = (TiffHeight + 1) & ~1;
    C.DataOffset = StripOffset;
  }
  // Takes the strip offset of the main directory in place of one stored by a sub-directory; the
  // D2000C keeps what ParseSubIfd found.
  if (C.Make == "Canon" && C.Model != "EOS D2000C") C.DataOffset = StripValue;
  // These files carry no make, so a last directory of 680 by 680 is the sign they are known by.
  if (C.Make.empty() && TiffWidth == 680 && TiffHeight == 680) {
    C.Make = "Imacon";
    C.Model = "Ixpress";
  }
  // Has to come after the Imacon test, which could otherwise give an Adobe file a make again.
  if (Adobe) C.Make.clear();
  --Depth;
}

// Reads a balance as four 16-bit numbers from the current position: red is the second by the
// first, blue the third by the fourth. For 512, 1024, 1536, 1024 this gives 2.0 and 1.5. A zero
// divisor is not divided by, so a red of 0 still counts as not found.
void TIdentify::CiffCameraRGB() {
  const float AR = C.Get2();
  C.CamRed = AR;
  if (AR != 0) C.CamRed = C.Get2() / AR;
  const float AB = C.Get2();
  C.CamBlue = AB;
  const float AD = C.Get2();
  if (AD != 0) C.CamBlue = AB / AD;
}

// Unpacks 64 white samples of 10 or 12 bits into the 8 by 8 table. If the leading fields do not
// fit, it returns and the table keeps its content.
void TIdentify::CiffWhiteSamples() {
  C.Get2();
  if (C.Get4() != 0x80008) return;
  if (C.Get4() == 0) return;
  const int ABpp = C.Get2();
  if (ABpp != 10 && ABpp != 12) return;
  static const uint16_t kKey[2] = {0x0410, 0x45F3};
  uint64_t ABitBuf = 0;
  int AVBits = 0, AWord = 0;
  for (int AI = 0; AI < 64; ++AI) {
    if (AVBits < ABpp) {
      // The words are XORed with the two keys in turn. Old bits move up in the buffer and do no
      // harm, because each sample is masked out below.
      ABitBuf = ABitBuf << 16 | static_cast<uint16_t>(C.Get2() ^ kKey[AWord++ & 1]);
      AVBits += 16;
    }
    // Takes the topmost unread bits and scales them to 14. At 10 bits the first word yields one
    // sample and leaves 6 bits, so a second word is loaded; 1023 becomes 16368, and at 12 bits
    // 4095 becomes 16380.
    C.WhiteSamples[AI >> 3][AI & 7] =
        static_cast<uint16_t>(((ABitBuf >> (AVBits - ABpp)) & ((1u << ABpp) - 1)) << (14 - ABpp));
    AVBits -= ABpp;
  }
}

// Walks one CIFF heap and, by recursion, the heaps within it. Make, model and balance index found
// in one heap stay valid for the next, so records act in the order in which they are met.
void TIdentify::ParseCiff(int64_t Offset, int64_t Length) {
  if (Depth >= 8 || Length < 4 || Offset + Length > C.Size()) return;
  // Sub-heaps that point back at a heap being walked would recurse for ever.
  if (!Visited.insert(-1 - Offset).second) return;
  ++Depth;
  C.Seek(Offset + Length - 4);
  // The last four bytes of a heap give the place of its record table, counted from the start of
  // the heap.
  const int64_t ATable = Offset + C.Get4();
  C.Seek(ATable);
  // Each record takes 10 bytes, so the stated count is cut to what fits before the end of the
  // file.
  const int ARecords = static_cast<int>(std::min<int64_t>(C.Get2(), std::max<int64_t>(0, (C.Size() - ATable) / 10)));
  for (int AI = 0; AI < ARecords && !C.DataEnded; ++AI) {
    C.Seek(ATable + 2 + AI * 10);
    const int AType = C.Get2();
    const int64_t ALen = C.Get4();
    const int64_t AOff = Offset + C.Get4();
    if (AOff > C.Size()) continue;
    if (AType == 0x080A) {
      C.Make = Text64(AOff);
      // The model follows the make and its terminating zero, hence the extra 1.
      C.Model = Text64(AOff + static_cast<int64_t>(C.Make.size()) + 1);
    } else if (AType == 0x102A) {
      C.Seek(AOff + 14);
      Wbi = C.Get2();
      // The later records of these two models are addressed with 7 where the index says 6.
      if ((C.Model == "Canon EOS DIGITAL REBEL" || C.Model == "Canon EOS 300D DIGITAL") && Wbi == 6) Wbi = 7;
    } else if (AType == 0x102C) {
      if (C.Model == "Canon PowerShot G1" || C.Model == "Canon PowerShot Pro90 IS") {
        C.Seek(AOff + 120);
        // The order in which the file stores the four cells of the 2 by 2 pattern, as row and
        // column.
        static const int kCells[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (const auto& ACell : kCells) C.WhiteSamples[ACell[0]][ACell[1]] = static_cast<uint16_t>(C.Get2() << 4);
      } else {
        C.Seek(AOff + 100);
        if (Wbi == 6 && C.Get4() == 0) {
          // An index of 6 with nothing stored here is turned into 15, which makes a following
          // 0x1030 record supply white samples instead.
          Wbi = 15;
        } else {
          // The test above may already have read four bytes, so the reader goes back before the
          // balance is taken.
          C.Seek(AOff + 100);
          CiffCameraRGB();
        }
      }
    } else if (AType == 0x0032) {
      if (C.Model == "Canon EOS D30") {
        C.Seek(AOff + 72);
        CiffCameraRGB();
      } else if (C.CamRed == 0) {
        static const int kRemap[6] = {1, 2, 3, 4, 5, 1};
        // Sets of 8 bytes, four 16-bit numbers each. Index 0 maps to set 1 and reads at 88; an
        // index outside the map reads the first set at 80. This runs just while no other record
        // has given a red value.
        C.Seek(AOff + 80 + (Wbi >= 0 && Wbi < 6 ? kRemap[Wbi] * 8 : 0));
        CiffCameraRGB();
      }
    } else if (AType == 0x10A9) {
      int AIndex = Wbi;
      if (C.Model == "Canon EOS 10D") {
        static const int kRemap10D[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};
        // Indexes the map does not know keep their place.
        if (AIndex >= 0 && AIndex < 10) AIndex = kRemap10D[AIndex];
      }
      // Two bytes, then sets of 8. Index 3 reads at 26 on most models, but on the EOS 10D it maps
      // to 4 and reads at 34.
      C.Seek(AOff + 2 + static_cast<int64_t>(AIndex) * 8);
      float AV[4];
      for (float& AX : AV) AX = C.Get2();
      C.CamRed = Ratio(AV[0], AV[1], WbUnusable);
      // The blue pair is stored the other way round from the red one: fourth by third.
      C.CamBlue = Ratio(AV[3], AV[2], WbUnusable);
      CheckWb();
    } else if (AType == 0x1030 && Wbi > 14) {
      // Indexes above 14 mean that the balance comes from samples; 15 may have been set by record
      // 0x102C above.
      C.Seek(AOff);
      CiffWhiteSamples();
    } else if (AType == 0x1031) {
      C.Seek(AOff + 2);
      C.RawWidth = C.Get2();
      C.RawHeight = C.Get2();
    } else if (AType == 0x1835) {
      C.Seek(AOff);
      C.CanonTable = static_cast<int>(C.Get4());
    } else if ((AType >> 8) == 0x28 || (AType >> 8) == 0x30) {
      // These type groups are heaps of their own. The call checks their range and nesting itself,
      // and the seek at the top of the loop brings the reader back.
      ParseCiff(AOff, ALen);
    }
  }
  --Depth;
}

// Runs after ApplyRow and replaces the decoder, its byte order and shift, and the maximum from the
// row. It leaves the context in big-endian order.
void TIdentify::ParseMinoltaHeader(int64_t Pos) {
  C.Decoder = D::Unpacked;
  C.UnpackedOrder = kOrderMM;
  C.UnpackedShift = -4;
  C.Maximum = 15856;
  C.Order = kOrderMM;
  C.Seek(Pos);
  const float A = C.Get2(), B = C.Get2(), Cc = C.Get2(), Dd = C.Get2();
  // The reds are the first and third numbers, the blues the second and fourth, unlike the balance
  // in an MRM file.
  C.CamRed = Ratio(A, Cc, WbUnusable);
  C.CamBlue = Ratio(B, Dd, WbUnusable);
  CheckWb();
}

void TIdentify::ParseNucore() {
  C.Make = "Nucore";
  C.Order = kOrderII;
  C.Seek(10);
  // Added to what is there: 0 for a file starting with BR, 4096 for one starting with BM. The
  // fields lie where a BMP header has its data offset, width and height.
  C.DataOffset += C.Get4();
  C.Get4();
  C.RawWidth = static_cast<int>(C.Get4());
  C.RawHeight = static_cast<int>(C.Get4());
  if (StartsWith(C.Model, "B") && C.RawWidth == 2597) {
    C.RawWidth = 2598;
    // Takes back the 4096 that IdentifyCamera set for BM files, so the offset in the header counts
    // from the start of the file here.
    C.DataOffset -= 4096;
  }
}

// Reads the leading digits and ignores the rest: "1300 px" gives 1300, a text without a leading
// digit gives 0.
int DecimalValue(std::string_view Text) {
  int AV = 0;
  for (char AC : Text) {
    if (AC < '0' || AC > '9') break;
    AV = AV * 10 + (AC - '0');
    // Keeps the next step within int: at most 100000000 is multiplied, giving 1000000009 at the
    // highest.
    if (AV > 100000000) break;
  }
  return AV;
}

// Reads a text header of 128-byte records in the form key=value until the EOHD record or the last
// whole record.
void TIdentify::ParseRollei() {
  int ATw = 0, ATh = 0;
  for (int64_t APos = 0; APos + 128 <= C.Size(); APos += 128) {
    C.Seek(APos);
    // One byte longer than a record and zeroed, so strlen finds an end even in a completely filled
    // record.
    char ALine[129] = {};
    C.ReadBytes(reinterpret_cast<uint8_t*>(ALine), 128);
    const std::string_view AText(ALine, std::strlen(ALine));
    const size_t AEq = AText.find('=');
    if (AEq != std::string_view::npos) {
      const std::string_view AKey = AText.substr(0, AEq), AValue = AText.substr(AEq + 1);
      if (AKey == "HDR") C.DataOffset = DecimalValue(AValue);
      // The keys are padded with blanks to three characters, and the comparison includes the
      // padding.
      if (AKey == "X  ") C.RawWidth = DecimalValue(AValue);
      if (AKey == "Y  ") C.RawHeight = DecimalValue(AValue);
      if (AKey == "TX ") ATw = DecimalValue(AValue);
      if (AKey == "TY ") ATh = DecimalValue(AValue);
    }
    if (StartsWith(AText, "EOHD")) break;
  }
  // A block of TX by TY 16-bit values lies between the header and the sensor data. With 160 by 120
  // the offset grows by 38400.
  C.DataOffset += static_cast<int64_t>(ATw) * ATh * 2;
  C.Make = "Rollei";
  C.Model = "d530flex";
}

void TIdentify::ParseFoveon() {
  C.Order = kOrderII;
  // The last four bytes of the file give the position of the directory.
  C.Seek(C.Size() - 4);
  const int64_t ADirOffset = C.Get4();
  C.Seek(ADirOffset);
  constexpr uint32_t kCAMF = 'C' | 'A' << 8 | 'M' << 16 | static_cast<uint32_t>('F') << 24;
  while (true) {
    // Without a CAMF entry the make stays empty, and IdentifyCamera then refuses the file.
    if (C.Tell() + 4 > C.Size()) return;
    if (C.Get4() == kCAMF) break;
  }
  // The word after the CAMF mark is the position of that section.
  const int64_t A = C.Get4();
  C.Seek(A + 8);
  const int64_t ACount = C.Get4();
  const int64_t AStart = A + ACount * 8 + 24;
  // The text runs up to the directory and takes two bytes per character.
  const int64_t AChars = (ADirOffset - AStart) / 2;
  // The block is read from the file, so it is never longer than the file.
  if (AChars > 0 && AStart >= 0 && AStart + AChars * 2 <= C.Size()) {
    std::string ABlock(static_cast<size_t>(AChars), '\0');
    C.Seek(AStart);
    // Keeps the low byte of each 16-bit character, enough for the ASCII names searched below.
    for (int64_t AI = 0; AI < AChars; ++AI) ABlock[static_cast<size_t>(AI)] = static_cast<char>(C.Get2() & 0xFF);
    std::vector<std::string_view> AStrings;
    for (size_t APos = 0; APos < ABlock.size();) {
      const size_t AEnd = std::min(ABlock.find('\0', APos), ABlock.size());
      // The views point into ABlock, so the block must stay unchanged while they are in use; make
      // and model are copied out as strings.
      AStrings.push_back(std::string_view(ABlock).substr(APos, AEnd - APos));
      APos = AEnd + 1;
    }
    // A name is followed directly by its value. Stepping by one string finds the pair wherever it
    // starts, and the bound keeps AI + 1 inside the list.
    for (size_t AI = 0; AI + 1 < AStrings.size(); ++AI) {
      if (AStrings[AI] == "CAMMANUF") C.Make = std::string(AStrings[AI + 1].substr(0, 63));
      if (AStrings[AI] == "CAMMODEL") C.Model = std::string(AStrings[AI + 1].substr(0, 63));
    }
  }
  C.Seek(248);
  C.RawWidth = static_cast<int>(C.Get4());
  C.RawHeight = static_cast<int>(C.Get4());
}

// Expects make and model as IdentifyCamera has trimmed them: "EOS 10D", without the make in front.
// Key is compared with the raw width or the raw height, depending on the rule.
bool RowMatches(const TCameraRow& Row, const TRawDecoderContext& C) {
  switch (Row.Rule) {
    case R::Model:
      return InList(C.Model, Row.Model);
    case R::ModelPrefix:
      return StartsWith(C.Model, Row.Model);
    case R::ModelContains:
      return C.Model.find(Row.Model) != std::string::npos;
    case R::ModelNoCase:
      return EqualNoCase(C.Model, Row.Model);
    case R::Model2Prefix:
      return StartsWith(C.Model2, Row.Model);
    case R::Make:
      return C.Make == Row.Make;
    case R::MakeNoCase:
      return EqualNoCase(C.Make, Row.Make);
    case R::MakeRawWidth:
      // A row without a model takes any Canon or Rollei of that raw width, so a row naming models
      // must stand before it. The PowerShot G1 at 2144 relies on this.
      return C.Make == Row.Make && C.RawWidth == Row.Key && (!*Row.Model || InList(C.Model, Row.Model));
    case R::MakeRawHeight:
      return C.Make == Row.Make && C.RawHeight == Row.Key;
    case R::MakeModelPrefix:
      // The prefix "DiMAGE G" also fits "DiMAGE G4", so the longer prefixes have to come earlier
      // in the table.
      return EqualNoCase(C.Make, Row.Make) && StartsWith(C.Model, Row.Model);
  }
  return false;
}

// Copies just the fields a row sets, so that rows can be laid over defaults and over each other.
// Zero means unset for sizes, while fields in which 0 is a real value, such as margins, filters,
// black and data offset, use a negative number.
void ApplyRow(const TCameraRow& Row, TRawDecoderContext& C) {
  if (Row.RawHeight) C.RawHeight = Row.RawHeight;
  if (Row.RawWidth) C.RawWidth = Row.RawWidth;
  if (Row.Height) C.Height = Row.Height;
  if (Row.Width) C.Width = Row.Width;
  // Applied after the width, so it changes either the row's own width or the one from the file.
  if (Row.WidthDelta) C.Width += Row.WidthDelta;
  if (Row.Top >= 0) C.TopMargin = Row.Top;
  if (Row.Left >= 0) C.LeftMargin = Row.Left;
  if (Row.Filters >= 0) C.Filters = static_cast<uint32_t>(Row.Filters);
  if (Row.Colors) C.Colors = Row.Colors;
  if (Row.Decoder != D::None) {
    // Order and shift belong to the decoder and change together with it; a row without a decoder
    // leaves all three.
    C.Decoder = Row.Decoder;
    C.UnpackedOrder = Row.UnpackedOrder;
    C.UnpackedShift = Row.UnpackedShift;
  }
  // An unset multiplier keeps its old value, 1.0 by default. The PowerShot 600 row sets the first
  // two and leaves the others at 1.0.
  for (int AI = 0; AI < 4; ++AI)
    if (Row.Mul[AI] != 0) C.PreMul[AI] = Row.Mul[AI];
  if (Row.Maximum) C.Maximum = Row.Maximum;
  if (Row.Black >= 0) C.Black = Row.Black;
  if (Row.DataOffset >= 0) C.DataOffset = Row.DataOffset;
  if (Row.YMag) C.YMag = Row.YMag;
  if (Row.SetModel) C.Model = Row.SetModel;
  if (Row.SetMake) C.Make = Row.SetMake;
  if (Row.CurveLength) C.CurveLength = Row.CurveLength;
  if (Row.CMY) C.UseCMY = true;
  if (Row.Matrix != M::None) SetCameraMatrix(C, Row.Matrix);
}

// False when the file must be refused (a Kodak compression not known).
bool ApplyExtra(const TCameraRow& Row, TIdentify& Id) {
  TRawDecoderContext& C = Id.C;
  switch (Row.Extra) {
    case S::None:
      break;
    case S::VisibleRawMinusMargins:
      // For the EOS 20D this is 2360 - 12 = 2348 rows and 3596 - 74 = 3522 columns. It relies on
      // ApplyRow having set the raw size and margins.
      C.Height = C.RawHeight - C.TopMargin;
      C.Width = C.RawWidth - C.LeftMargin;
      break;
    case S::D100Packed:
      // True when the tag claims compression but NikonCompressionTest found packed data. A file
      // width of w then becomes w + 3, and the raw width w + 6.
      if (C.TiffCompress == 34713 && C.Decoder == D::NikonPacked) {
        C.Width += 3;
        C.RawWidth = C.Width + 3;
      }
      break;
    case S::E990Test:
      // Both cameras arrive here as E990, so the image bytes decide; the other branch renames the
      // model and replaces pattern and multipliers.
      if (NikonE990Test(C)) {
        C.Filters = 0xB4B4B4B4;
        C.PreMul[0] = 1.196f;
        C.PreMul[1] = 1.246f;
        C.PreMul[2] = 1.018f;
        SetCameraMatrix(C, M::E950);
      } else {
        C.Model = "E995";
        C.Filters = 0xE1E1E1E1;
        C.PreMul[0] = 1.253f;
        C.PreMul[1] = 1.178f;
        C.PreMul[3] = 1.035f;
      }
      break;
    case S::E2100Test:
      if (NikonE2100Test(C)) {
        C.Height = 1206;
        C.Decoder = D::NikonE2100;
        C.PreMul[0] = 1.945f;
        C.PreMul[2] = 1.04f;
      } else {
        C.Model = "E2500";
        C.Height = 1204;
        C.Filters = 0x4B4B4B4B;
        C.Colors = 4;
        C.PreMul[0] = 1.3f;
        C.PreMul[1] = 1.3f;
        C.PreMul[3] = 1.148f;
      }
      break;
    case S::MinoltaZ2Test:
      if (MinoltaZ2Test(C)) {
        C.Decoder = D::NikonE2100;
        C.Make = "Minolta";
        C.Model = "DiMAGE Z2";
      }
      break;
    case S::MinoltaAMaximum:
      // Character 8 is the digit after "DiMAGE A", so the A1 gets 15916 and the other models
      // 16380.
      C.Maximum = C.Model.size() > 8 && C.Model[8] == '1' ? 15916 : 16380;
      break;
    case S::PhaseOnePattern:
      // An odd top margin starts one row further into the pattern, which swaps the two nibbles:
      // margin 5 gives 0x94949494, margin 20 gives 0x49494949.
      C.Filters = (C.TopMargin & 1) ? 0x94949494 : 0x49494949;
      break;
    case S::SinarHeader:
      if (std::memcmp(Id.Head, "8BPS", 4) == 0) {
        C.Order = kOrderMM;
        // A Photoshop header has the height at byte 14 and the width after it, both big-endian.
        C.Seek(14);
        C.Height = static_cast<int>(C.Get4());
        C.Width = static_cast<int>(C.Get4());
      } else {
        // Without that signature the missing decoder makes IdentifyCamera refuse the file.
        C.Decoder = D::None;
      }
      break;
    case S::LeafPattern:
      if (C.Width < C.Height) C.Filters = 0x16161616;
      break;
    case S::Sigma:
      C.IsFoveon = true;
      if (C.RawHeight == 763) {
        C.Height = 756;
        C.TopMargin = 2;
      } else if (C.RawHeight == 1531) {
        C.Height = 1514;
        C.TopMargin = 7;
      }
      if (C.RawWidth == 1152) {
        C.Width = 1136;
        C.LeftMargin = 8;
      } else if (C.RawWidth == 2304) {
        C.Width = 2271;
        C.LeftMargin = 17;
      }
      if (C.Model == "SD10") {
        // Scales the values from the row, so it must follow ApplyRow: red becomes 1.179 x 2.07,
        // about 2.44.
        C.PreMul[0] *= 2.07f;
        C.PreMul[2] *= 2.3f;
      }
      SetCameraMatrix(C, M::Sigma);
      // Images with half the rows are stretched: 756 rows against 2271 columns gives 2, while 756
      // against 1136 stays at 1.
      if (C.Height * 2 < C.Width) C.YMag = 2;
      break;
    case S::KodakRows: {
      for (const TCameraRow& AK : kKodakModelTable)
        if (RowMatches(AK, C)) {
          ApplyRow(AK, C);
          break;
        }
      switch (C.TiffCompress) {
        case 0:
        case 1:
          C.Decoder = D::KodakEasy;
          break;
        case 7:
          C.Decoder = D::LosslessJPEG;
          break;
        case 32867:
          // Chooses no decoder; unless a row of kKodakDCTable brings one, IdentifyCamera refuses
          // the file.
          break;
        case 65000:
          // 32803 is the TIFF value for a colour filter array. Other data is decoded as YUV, which
          // needs even sides and has no filter pattern, hence the rounding up and the 0.
          if (C.TiffPhotometric == 32803) {
            C.Decoder = D::KodakCompressed;
          } else {
            C.Decoder = D::KodakYUV;
            C.Height = (C.Height + 1) & ~1;
            C.Width = (C.Width + 1) & ~1;
            C.Filters = 0;
          }
          break;
        default:
          return false;
      }
      for (const TCameraRow& AK : kKodakDCTable) {
        if (!RowMatches(AK, C)) continue;
        // Comes after the choice by compression, so that a decoder in this row wins. It also
        // shortens the model to the names compared below.
        ApplyRow(AK, C);
        // Splits the two file sizes of these cameras: 62464 bytes means rows of 256, 124928 means
        // rows of 512.
        const bool ALarge = Id.FileSize > 99999;
        if (C.Model == "DC20") {
          C.Width = ALarge ? 501 : 249;
          C.RawWidth = ALarge ? 512 : 256;
          // The data starts one raw row and one byte into the file, at 257 or 513.
          C.DataOffset = C.RawWidth + 1;
        } else if (C.Model == "DC25") {
          C.Width = ALarge ? 501 : 249;
          C.RawWidth = ALarge ? 512 : 256;
          C.DataOffset = ALarge ? 15937 : 15681;
        } else if (C.Model == "DC120") {
          C.Decoder = C.TiffCompress == 7 ? D::KodakDC120JPEG : D::KodakDC120;
        }
        break;
      }
      break;
    }
    case S::Model2Kodak:
      break;
  }
  return true;
}

}  // namespace

// The spans refer to constant tables of this module, so they stay valid for the whole run.
std::span<const TCameraRow> CameraTable() {
  return kCameraTable;
}
std::span<const TCameraRow> KodakModelTable() {
  return kKodakModelTable;
}
std::span<const TCameraRow> KodakDCTable() {
  return kKodakDCTable;
}
std::span<const TFileSizeCamera> FileSizeTable() {
  return kFileSizeTable;
}

// Needs the data offset and the trimmed model, and moves the reader. For the D100 the compression
// tag does not settle the matter, so the data is examined.
bool NikonCompressionTest(TRawDecoderContext& C) {
  if (C.TiffCompress != 34713) return false;
  if (C.Model != "D100") return true;
  C.Seek(C.DataOffset);
  uint8_t ABuf[256];
  C.ReadBytes(ABuf, 256);
  // Looks at the last byte of each group of 16. One nonzero byte among these 16 means compressed
  // data; all zero means packed rows with a filler byte.
  for (int AI = 15; AI < 256; AI += 16)
    if (ABuf[AI]) return true;
  return false;
}

bool NikonE990Test(TRawDecoderContext& C) {
  C.Seek(2383920);
  uint8_t ABuf[2000];
  C.ReadBytes(ABuf, 2000);
  int ACount[256] = {};
  for (uint8_t AB : ABuf) ++ACount[AB];
  // True if one of four byte values fills more than a fifth of the 2000 bytes sampled.
  return ACount[0x00] > 400 || ACount[0x55] > 400 || ACount[0xAA] > 400 || ACount[0xFF] > 400;
}

bool NikonE2100Test(TRawDecoderContext& C) {
  C.Seek(0);
  for (int AI = 0; AI < 1024; ++AI) {
    uint8_t AT[12];
    C.ReadBytes(AT, 12);
    // Bits 4 and 5 of bytes 2, 4, 7 and 9 and bits 0 and 1 of bytes 1, 6, 8 and 11 must be set in
    // each of the 1024 groups; a single group that differs decides against the E2100.
    if ((((AT[2] & AT[4] & AT[7] & AT[9]) >> 4) & AT[1] & AT[6] & AT[8] & AT[11] & 3) != 3) return false;
  }
  return true;
}

// Looks for a nonzero byte in the last 424 bytes, which tells the DiMAGE Z2 from the E4300 with
// the same file size.
bool MinoltaZ2Test(TRawDecoderContext& C) {
  C.Seek(C.Size() - 424);
  uint8_t ABuf[424];
  C.ReadBytes(ABuf, 424);
  for (uint8_t AB : ABuf)
    if (AB) return true;
  return false;
}

// Returns true with the reader at the start of the sensor data. On false the context is partly
// filled and must not be decoded.
bool IdentifyCamera(TRawDecoderContext& C) {
  // Step 1: reset.
  C.RawHeight = C.RawWidth = 0;
  C.Make.clear();
  C.Model.clear();
  C.Model2.clear();
  std::memset(C.WhiteSamples, 0, sizeof C.WhiteSamples);
  C.CamRed = C.CamBlue = 0;
  C.DataOffset = C.CurveOffset = 0;
  C.CurveLength = 0;
  C.TiffCompress = 0;
  C.ZeroAfterFF = false;
  // A flag left over from an earlier file would end the directory loops before their first entry.
  C.DataEnded = false;
  C.Overrun = 0;

  TIdentify AId(C);
  AId.FileSize = C.Size();

  // Step 2: the container.
  C.Seek(0);
  uint8_t AOrderBytes[2];
  C.ReadBytes(AOrderBytes, 2);
  // Put together by hand because no byte order is known yet; it becomes the order for the reads
  // that follow.
  const uint16_t AOrder = static_cast<uint16_t>(AOrderBytes[0] << 8 | AOrderBytes[1]);
  C.Order = AOrder;
  const int64_t AHeaderLength = C.Get4();
  C.Seek(0);
  C.ReadBytes(AId.Head, 32);
  const uint8_t* AHead = AId.Head;
  const std::string_view AHeadText(reinterpret_cast<const char*>(AHead), 32);
  // Searched before the order test, because the mark at the very start would itself look like a
  // big-endian TIFF file.
  const size_t APhase = AHeadText.find("MMMMRawT");
  if (APhase != std::string_view::npos) {
    C.Make = "Phase One";
    C.DataOffset = static_cast<int64_t>(APhase);
    C.Seek(C.DataOffset + 8);
    C.Skip(static_cast<int64_t>(C.Get4()) + 136);
    C.RawWidth = static_cast<int>(C.Get4());
    C.Skip(12);
    C.RawHeight = static_cast<int>(C.Get4());
  } else if (AOrder == kOrderII || AOrder == kOrderMM) {
    if (std::memcmp(AHead + 6, "HEAPCCDR", 8) == 0) {
      C.IsCIFF = true;
      // The header length is where the root heap begins; that heap runs to the end of the file.
      C.DataOffset = AHeaderLength;
      AId.ParseCiff(AHeaderLength, AId.FileSize - AHeaderLength);
      if (AId.Wbi == 0 && C.Model == "Canon EOS D30") C.CamRed = -1;
    } else {
      AId.ParseTiff(0);
      // A Nikon file without a raw size from a sub-directory holds no sensor data to decode, so it
      // is refused through the empty make.
      if (StartsWith(C.Make, "NIKON") && C.RawWidth == 0) C.Make.clear();
    }
  } else if (std::memcmp(AHead, "\0MRM", 4) == 0) {
    AId.ParseTiff(48);
    C.Seek(4);
    // Set after ParseTiff, which may store an offset of its own. The 8 covers the mark and the
    // length field at the start of the file.
    C.DataOffset = static_cast<int64_t>(C.Get4()) + 8;
    C.Seek(24);
    C.RawHeight = C.Get2();
    C.RawWidth = C.Get2();
    C.Seek(12);
    C.Skip(static_cast<int64_t>(C.Get4()) + 4);
    C.Skip(static_cast<int64_t>(C.Get4()) + 12);
    const float A = C.Get2(), B = C.Get2(), Cc = C.Get2(), Dd = C.Get2();
    C.CamRed = Ratio(A, B, AId.WbUnusable);
    C.CamBlue = Ratio(Dd, Cc, AId.WbUnusable);
    AId.CheckWb();
  } else if (std::memcmp(AHead, "\xFF\xD8\xFF\xE1", 4) == 0 && std::memcmp(AHead + 6, "Exif", 4) == 0) {
    C.Order = kOrderMM;
    C.Seek(4);
    const int64_t AEnd = 4 + C.Get2();
    C.Seek(AEnd);
    // If another JPEG marker follows the Exif segment, this is an ordinary picture and is left
    // without a make. The TIFF header begins at 12, after 4 bytes of markers, 2 of length and 6 of
    // Exif mark.
    if (C.GetC() != 0xFF) AId.ParseTiff(12);
  } else if (std::memcmp(AHead, "BR", 2) == 0) {
    C.Model = "RAW";
    AId.ParseNucore();
  } else if (std::memcmp(AHead, "BM", 2) == 0) {
    C.DataOffset = 4096;
    C.Order = kOrderII;
    C.Seek(38);
    const uint32_t AX = C.Get4(), AY = C.Get4();
    // The two fields are the resolution in a BMP header. Other bitmaps get no make and are
    // refused.
    if (AX == 2834 && AY == 2834) {
      C.Model = "BMQ";
      AId.ParseNucore();
    }
  } else if (std::memcmp(AHead + 25, "ARECOYK", 7) == 0) {
    C.Make = "CONTAX";
    C.Model = "N DIGITAL";
  } else if (std::memcmp(AHead, "FUJIFILM", 8) == 0) {
    C.Order = kOrderMM;
    C.Seek(84);
    AId.ParseTiff(static_cast<int64_t>(C.Get4()) + 12);
    // ParseTiff has switched to the order of the embedded header, while the outer header is
    // big-endian.
    C.Order = kOrderMM;
    C.Seek(100);
    C.DataOffset = C.Get4();
  } else if (std::memcmp(AHead, "DSC-Image", 9) == 0) {
    AId.ParseRollei();
  } else if (std::memcmp(AHead, "FOVb", 4) == 0) {
    AId.ParseFoveon();
  } else {
    for (const TFileSizeCamera& ARow : kFileSizeTable)
      if (ARow.Size == AId.FileSize) {
        C.Make = ARow.Make;
        C.Model = ARow.Model;
        break;
      }
  }

  // Step 3: make and model.
  for (const char* AName : kMakeNames)
    if (C.Make.find(AName) != std::string::npos) C.Make = AName;
  // Cut before the blanks are trimmed, so that padding left at the end of the 16 characters goes
  // as well.
  if (StartsWith(C.Make, "KODAK")) {
    C.Make = C.Make.substr(0, 16);
    C.Model = C.Model.substr(0, 16);
  }
  while (!C.Make.empty() && C.Make.back() == ' ') C.Make.pop_back();
  while (!C.Model.empty() && C.Model.back() == ' ') C.Model.pop_back();
  // "Canon EOS 10D" becomes "EOS 10D"; the extra 1 skips the blank. The length test keeps a model
  // equal to the make as it is.
  if (!C.Make.empty() && StartsWith(C.Model, C.Make) && C.Model.size() > C.Make.size())
    C.Model = C.Model.substr(C.Make.size() + 1);
  // The common exit for each container that was not recognised or was rejected by clearing the
  // make.
  if (C.Make.empty()) return false;

  // Step 4: defaults.
  C.Height = C.RawHeight;
  C.Width = C.RawWidth;
  C.TopMargin = C.LeftMargin = 0;
  C.Colors = 3;
  C.Filters = 0x94949494;
  C.Black = 0;
  C.UseCMY = C.IsFoveon = C.UseCoeff = false;
  for (float& AM : C.PreMul) AM = 1.0f;
  C.YMag = 1;
  C.Maximum = 0x4000;
  C.Decoder = D::None;
  C.IsCanon = C.Make == "Canon";
  if (C.IsCanon) {
    if (!C.IsCIFF) {
      C.Filters = 0x61616161;
      // TIFF-based Canon files start from lossless JPEG. CIFF files without a raw size keep no
      // decoder here, and a table row such as the one for the PowerShot 600 has to name it.
      C.Decoder = D::LosslessJPEG;
    } else if (C.RawWidth) {
      C.Decoder = D::CanonCompressed;
    }
  }
  // Has to follow the trimming of the model and the parsing of the data offset, since the test
  // uses both.
  if (C.Make == "NIKON") C.Decoder = NikonCompressionTest(C) ? D::NikonCompressed : D::NikonPacked;

  // Step 5: the camera table.
  for (const TCameraRow& ARow : kCameraTable) {
    if (!RowMatches(ARow, C)) continue;
    ApplyRow(ARow, C);
    // -1 means no such header, and -2 means it lies where the container parser left the reader. A
    // seek added between that parser and this line would break the DiMAGE G row.
    if (ARow.MinoltaHeader != -1) AId.ParseMinoltaHeader(ARow.MinoltaHeader == -2 ? C.Tell() : ARow.MinoltaHeader);
    // Last, because it tests and adjusts what the row has set.
    if (!ApplyExtra(ARow, AId)) return false;
    break;
  }

  // Step 6: finishing.
  if (C.Decoder == D::None || C.Height <= 0 || C.Width <= 0) return false;
  // Files known by size alone have no raw size, so the visible one is used; a DC20 gets 242 raw
  // rows this way.
  if (C.RawHeight == 0) C.RawHeight = C.Height;
  if (C.RawWidth == 0) C.RawWidth = C.Width;
  // Four-colour cameras whose row named no matrix get the general one. It must exist before the
  // scaling below.
  if (C.Colors == 4 && !C.UseCoeff) ComputeGMCYMatrix(C);
  if (C.UseCoeff)
    for (int AI = 0; AI < C.Colors; ++AI) {
      // Row 0 of the matrix makes the red output and row 2 the blue, so the scales act on the
      // converted colours and not on sensor values.
      C.Coeff[0][AI] *= C.RedScale;
      C.Coeff[2][AI] *= C.BlueScale;
    }
  if (C.FourColorRGB && C.Filters && C.Colors == 3) {
    for (int AI = 0; AI < 32; AI += 4) {
      // Each nibble holds two neighbouring columns, two bits per colour. In 9 and 6 the green next
      // to blue is 1, and the XOR makes it 3, so 0x94949494 becomes 0xB4B4B4B4. The green next to
      // red stays 1.
      const uint32_t ANibble = C.Filters >> AI & 15;
      if (ANibble == 9) C.Filters ^= 2u << AI;
      if (ANibble == 6) C.Filters ^= 8u << AI;
    }
    C.Colors = 4;
    // The split-off green starts with the same multiplier as the one it came from.
    C.PreMul[3] = C.PreMul[1];
    // Halves the green weight and gives it to both greens, so their sum is unchanged: 0.8 becomes
    // 0.4 and 0.4.
    if (C.UseCoeff)
      for (int AI = 0; AI < 3; ++AI) C.Coeff[AI][3] = C.Coeff[AI][1] /= 2;
  }
  // The tests and parsers have moved the reader, and the decoder starts from this position.
  C.Seek(C.DataOffset);
  return true;
}

}  // namespace vindral
