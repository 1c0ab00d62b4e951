/* The interface between the program and a codec plug-in: a shared library
 * (.so) that adds image formats. Plain C, so a plug-in can be written in any
 * language that can export C functions.
 *
 * The interface is the LP64 one of 64-bit Linux: contexts and data are
 * pointer-sized, stream positions and sizes are 64-bit, and every entry and
 * callback uses the platform's one C calling convention. A plug-in may
 * export PXL_UseCDECL for compatibility; it changes nothing.
 *
 * Entry points a plug-in exports (all nine are required):
 *
 *   PXL_Context PXL_Initialize(int32_t SubFormatIndex);
 *   void        PXL_Finalize(PXL_Context Context);
 *   void*       PXL_GetInfo(PXL_Context Context, int32_t Code);
 *   void        PXL_SetInfo(PXL_Context Context, int32_t Code, void* Value);
 *   void        PXL_SetCallBacks(PXL_Context Context, PXL_ProgressFunc, PXL_ReadFunc, PXL_WriteFunc,
 *                                PXL_SetPositionFunc, PXL_GetPositionFunc, PXL_GetSizeFunc,
 *                                PXL_GetParameterFunc, PXL_SetParameterFunc, PXL_HostContext Host);
 *   void        PXL_ExecuteRead(PXL_Context Context, int32_t ParamsOnly);  -1 parameters only, 0 whole image
 *   void        PXL_ExecuteWrite(PXL_Context Context);
 *   int32_t     PXL_ExecuteTry(PXL_Context Context);                      non-zero: the stream holds the format
 *   void        PXL_AddParameter(void);                                   never called
 *
 * Every request (read, write, recognise) runs between its own
 * PXL_Initialize and PXL_Finalize; the callbacks are valid only in between.
 */
#ifndef VINDRAL_PXL_CODEC_PLUGIN_H
#define VINDRAL_PXL_CODEC_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* PXL_Context;
/* The host's context of one request, the last argument of every callback;
 * a plug-in never looks inside it. */
typedef void* PXL_HostContext;

/* Information codes. PXL_GetInfo returns a pointer to the value (NULL when
 * the plug-in does not supply it); PXL_SetInfo receives one. */
enum {
  PXL_INFO_WIDTH = 0,            /* int32_t */
  PXL_INFO_HEIGHT = 1,           /* int32_t */
  PXL_INFO_PIXELFORMAT = 2,      /* int32_t: PXL_PF_*; 0 on reading: the data is an encoded file */
  PXL_INFO_DATA = 4,             /* read: pointer to the rows (NULL: no image); set: the pointer is the buffer */
  PXL_INFO_DATASIZE = 6,         /* int64_t: bytes of encoded data at PXL_INFO_DATA (pixel format 0) */
  PXL_INFO_ORIGWIDTH = 7,        /* int32_t, optional */
  PXL_INFO_ORIGHEIGHT = 8,       /* int32_t, optional */
  PXL_INFO_CAPABILITIES = 0x101, /* int32_t: PXL_CAP_* */
  PXL_INFO_DESCRIPTION = 0x102,  /* char[]: zero-terminated */
  PXL_INFO_EXTENSIONS = 0x103,   /* char[]: "ABC;ABD", upper case, no dots */
  PXL_INFO_READSEXIF = 0x104,    /* int32_t: non-zero: the host reads EXIF and camera data first */
  PXL_INFO_SUBFORMATS = 0x105    /* int32_t: sub-formats the library offers */
};

/* Pixel formats. Rows run top to bottom, byte-aligned without padding
 * ((width x bits + 7) / 8 bytes); 24-bit pixels are red, green, blue; 48-bit
 * pixels are 16-bit samples, high byte first. */
enum {
  PXL_PF_ENCODED = 0,
  PXL_PF_1G = 1,    /* 1 bit, most significant first, 1 white */
  PXL_PF_8P = 2,    /* palette index (read as gray) */
  PXL_PF_8G = 3,    /* 8-bit gray */
  PXL_PF_16G = 4,   /* 16-bit gray */
  PXL_PF_24RGB = 5, /* red, green, blue */
  PXL_PF_32F = 6,   /* 32-bit float gray */
  PXL_PF_CMYK = 7,  /* cyan, magenta, yellow, black */
  PXL_PF_48RGB = 8  /* 16-bit red, green, blue */
};

enum { PXL_CAP_READ = 1, PXL_CAP_WRITE = 16, PXL_CAP_THREADSAFE = 256 };

/* The value buffer a plug-in hands to the get-parameter callback holds at
 * least this many bytes; the host writes at most this many, the zero
 * included, and cuts longer values. */
#define PXL_PARAMETER_BUFFER_SIZE 4096

/* Host callbacks, in the order PXL_SetCallBacks receives them. A write
 * that stores fewer bytes than asked stops the request (it fails). */
typedef void (*PXL_ProgressFunc)(int32_t Percent, PXL_HostContext Host);
typedef int32_t (*PXL_ReadFunc)(void* Buffer, int32_t Count, PXL_HostContext Host);
typedef int32_t (*PXL_WriteFunc)(const void* Buffer, int32_t Count, PXL_HostContext Host);
typedef void (*PXL_SetPositionFunc)(int64_t Position, PXL_HostContext Host);
typedef int64_t (*PXL_GetPositionFunc)(PXL_HostContext Host);
typedef int64_t (*PXL_GetSizeFunc)(PXL_HostContext Host);
typedef void (*PXL_GetParameterFunc)(const char* Key, char* Value, PXL_HostContext Host);
typedef void (*PXL_SetParameterFunc)(const char* Key, const char* Value, PXL_HostContext Host);

typedef PXL_Context (*PXL_InitializeProc)(int32_t SubFormatIndex);
typedef void (*PXL_FinalizeProc)(PXL_Context Context);
typedef void* (*PXL_GetInfoProc)(PXL_Context Context, int32_t Code);
typedef void (*PXL_SetInfoProc)(PXL_Context Context, int32_t Code, void* Value);
typedef void (*PXL_SetCallBacksProc)(PXL_Context Context, PXL_ProgressFunc Progress, PXL_ReadFunc Read,
                                     PXL_WriteFunc Write, PXL_SetPositionFunc SetPosition,
                                     PXL_GetPositionFunc GetPosition, PXL_GetSizeFunc GetSize,
                                     PXL_GetParameterFunc GetParameter, PXL_SetParameterFunc SetParameter,
                                     PXL_HostContext Host);
typedef void (*PXL_ExecuteReadProc)(PXL_Context Context, int32_t ParamsOnly);
typedef void (*PXL_ExecuteWriteProc)(PXL_Context Context);
typedef int32_t (*PXL_ExecuteTryProc)(PXL_Context Context);
typedef void (*PXL_AddParameterProc)(void);

#ifdef __cplusplus
}
#endif

#endif /* VINDRAL_PXL_CODEC_PLUGIN_H */
