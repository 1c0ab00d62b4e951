/* A codec plug-in for the host's tests, built in variants (see CMakeLists):
 *
 *   sub-format 0 "TST": "TST1", int32 width, height, pixel format, a 32-byte
 *     parameter key, then the rows; reads and writes. The value the host gives
 *     for the key is kept for TestCodecLastValue.
 *   sub-format 1 "TSP": "TSTP" followed by an encoded file, handed back with
 *     pixel format 0.
 *   sub-format 2 "TSZ": capabilities 0.
 *
 * TESTCODEC_SUBFORMATS sets the count it reports, TESTCODEC_NO_CDECL leaves
 * out PXL_UseCDECL, TESTCODEC_BROKEN leaves out PXL_AddParameter and
 * TESTCODEC_NO_CAPS gives no capabilities for sub-format 1.
 * TESTCODEC_READS_EXIF asks the host for a camera file's EXIF and IPTC and
 * finds sub-format 0's record at the offset the file's last 4 bytes give
 * (behind a TIFF part, as camera files carry one). */
#include <stdlib.h>
#include <string.h>

#include "imaging/formats/PxlCodecPlugin.h"

#ifndef TESTCODEC_SUBFORMATS
#define TESTCODEC_SUBFORMATS 3
#endif

#define EXPORT __attribute__((visibility("default")))

typedef struct {
  int32_t Index;
  PXL_ProgressFunc Progress;
  PXL_ReadFunc Read;
  PXL_WriteFunc Write;
  PXL_SetPositionFunc SetPosition;
  PXL_GetPositionFunc GetPosition;
  PXL_GetSizeFunc GetSize;
  PXL_GetParameterFunc GetParameter;
  PXL_SetParameterFunc SetParameter;
  PXL_HostContext Host;
  int32_t Width, Height, PixelFormat, Caps, Count, Zero;
  int64_t DataSize;
  unsigned char* Data;    /* owned on reading */
  unsigned char* OutData; /* the host's buffer on writing */
} Context;

static char LastValue[PXL_PARAMETER_BUFFER_SIZE + 16];
static int OpenContexts;

EXPORT const char* TestCodecLastValue(void) {
  return LastValue;
}
/* Contexts opened and not yet finalized. */
EXPORT int TestCodecOpenContexts(void) {
  return OpenContexts;
}

#ifndef TESTCODEC_NO_CDECL
EXPORT int PXL_UseCDECL;
#endif

EXPORT PXL_Context PXL_Initialize(int32_t Index) {
  Context* C = calloc(1, sizeof(Context));
  C->Index = Index;
  C->Caps = Index == 0 ? PXL_CAP_READ | PXL_CAP_WRITE : Index == 1 ? PXL_CAP_READ : 0;
  C->Count = TESTCODEC_SUBFORMATS;
  ++OpenContexts;
  return C;
}

EXPORT void PXL_Finalize(PXL_Context Ctx) {
  Context* C = Ctx;
  free(C->Data);
  free(C);
  --OpenContexts;
}

EXPORT void* PXL_GetInfo(PXL_Context Ctx, int32_t Code) {
  Context* C = Ctx;
  static const char* Names[] = {"Test raw pixels", "Test encoded file", "Test without abilities"};
  static const char* Exts[] = {"TST", "TSP", "TSZ"};
  switch (Code) {
    case PXL_INFO_WIDTH:
      return &C->Width;
    case PXL_INFO_HEIGHT:
      return &C->Height;
    case PXL_INFO_PIXELFORMAT:
      return &C->PixelFormat;
    case PXL_INFO_DATA:
      return C->Data;
    case PXL_INFO_DATASIZE:
      return &C->DataSize;
    case PXL_INFO_CAPABILITIES:
#ifdef TESTCODEC_NO_CAPS
      if (C->Index == 1) return NULL;
#endif
      return &C->Caps;
    case PXL_INFO_DESCRIPTION:
      return (void*)Names[C->Index % 3];
    case PXL_INFO_EXTENSIONS:
      return (void*)Exts[C->Index % 3];
    case PXL_INFO_READSEXIF:
#ifdef TESTCODEC_READS_EXIF
      return &C->Count;
#else
      return &C->Zero;
#endif
    case PXL_INFO_SUBFORMATS:
      return &C->Count;
    default:
      return NULL;
  }
}

EXPORT void PXL_SetInfo(PXL_Context Ctx, int32_t Code, void* Value) {
  Context* C = Ctx;
  switch (Code) {
    case PXL_INFO_WIDTH:
      C->Width = *(int32_t*)Value;
      break;
    case PXL_INFO_HEIGHT:
      C->Height = *(int32_t*)Value;
      break;
    case PXL_INFO_PIXELFORMAT:
      C->PixelFormat = *(int32_t*)Value;
      break;
    case PXL_INFO_DATA:
      C->OutData = Value;
      break;
    default:
      break;
  }
}

EXPORT void PXL_SetCallBacks(PXL_Context Ctx, PXL_ProgressFunc Progress, PXL_ReadFunc Read, PXL_WriteFunc Write,
                             PXL_SetPositionFunc SetPosition, PXL_GetPositionFunc GetPosition, PXL_GetSizeFunc GetSize,
                             PXL_GetParameterFunc GetParameter, PXL_SetParameterFunc SetParameter,
                             PXL_HostContext Host) {
  Context* C = Ctx;
  C->Progress = Progress;
  C->Read = Read;
  C->Write = Write;
  C->SetPosition = SetPosition;
  C->GetPosition = GetPosition;
  C->GetSize = GetSize;
  C->GetParameter = GetParameter;
  C->SetParameter = SetParameter;
  C->Host = Host;
}

static int RowBytes(int32_t Width, int32_t PixelFormat) {
  static const int Bits[9] = {0, 1, 8, 8, 16, 24, 32, 32, 48};
  return (int)(((int64_t)Width * Bits[PixelFormat] + 7) / 8);
}

static int Magic(Context* C, const char* Tag) {
  char Head[4];
  return C->Read(Head, 4, C->Host) == 4 && memcmp(Head, Tag, 4) == 0;
}

EXPORT int32_t PXL_ExecuteTry(PXL_Context Ctx) {
  Context* C = Ctx;
  if (C->Index == 0) return Magic(C, "TST1");
  if (C->Index == 1) return Magic(C, "TSTP");
  return 0;
}

EXPORT void PXL_ExecuteRead(PXL_Context Ctx, int32_t ParamsOnly) {
  Context* C = Ctx;
  if (C->Index == 0) {
    int32_t Head[3];
    char Key[33];
#ifdef TESTCODEC_READS_EXIF
    int32_t At = 0;
    C->SetPosition(C->GetSize(C->Host) - 4, C->Host);
    if (C->Read(&At, 4, C->Host) != 4) return;
    C->SetPosition(At, C->Host);
#endif
    if (!Magic(C, "TST1") || C->Read(Head, sizeof Head, C->Host) != sizeof Head) return;
    if (Head[2] < 1 || Head[2] > 8 || Head[0] <= 0 || Head[1] <= 0 || Head[0] > 4096 || Head[1] > 4096) return;
    if (C->Read(Key, 32, C->Host) != 32) return;
    Key[32] = 0;
    if (Key[0]) {
      /* The host promises to write no more than the interface's buffer size. */
      memset(LastValue, 0x5A, sizeof LastValue);
      char* Value = malloc(PXL_PARAMETER_BUFFER_SIZE);
      Value[0] = 0;
      C->GetParameter(Key, Value, C->Host);
      memcpy(LastValue, Value, PXL_PARAMETER_BUFFER_SIZE);
      free(Value);
    }
    C->Width = Head[0];
    C->Height = Head[1];
    C->PixelFormat = Head[2];
    if (ParamsOnly) return;
    int64_t Size = (int64_t)RowBytes(C->Width, C->PixelFormat) * C->Height;
    C->Data = malloc((size_t)Size);
    for (int32_t Y = 0; Y < C->Height; ++Y) {
      int N = RowBytes(C->Width, C->PixelFormat);
      if (C->Read(C->Data + (int64_t)Y * N, N, C->Host) != N) {
        free(C->Data);
        C->Data = NULL;
        return;
      }
      C->Progress((Y + 1) * 100 / C->Height, C->Host);
    }
  } else if (C->Index == 1) {
    if (!Magic(C, "TSTP")) return;
    int64_t Size = C->GetSize(C->Host) - C->GetPosition(C->Host);
    if (Size <= 0 || Size > (64 << 20)) return;
    C->PixelFormat = PXL_PF_ENCODED;
    if (ParamsOnly) return;
    C->Data = malloc((size_t)Size);
    if (C->Read(C->Data, (int32_t)Size, C->Host) != Size) {
      free(C->Data);
      C->Data = NULL;
      return;
    }
    C->DataSize = Size;
  }
}

EXPORT void PXL_ExecuteWrite(PXL_Context Ctx) {
  Context* C = Ctx;
  if (C->Index != 0 || !C->OutData || C->PixelFormat < 1 || C->PixelFormat > 8) return;
  int32_t Head[3] = {C->Width, C->Height, C->PixelFormat};
  char Key[32] = {0};
  C->Write("TST1", 4, C->Host);
  C->Write(Head, sizeof Head, C->Host);
  C->Write(Key, sizeof Key, C->Host);
  int N = RowBytes(C->Width, C->PixelFormat);
  for (int32_t Y = 0; Y < C->Height; ++Y) C->Write(C->OutData + (int64_t)Y * N, N, C->Host);
  /* Asked back, so that tests see what the host keeps. */
  C->SetParameter("JPEG_QUALITY", "55", C->Host);
}

#ifndef TESTCODEC_BROKEN
EXPORT void PXL_AddParameter(void) {}
#endif
