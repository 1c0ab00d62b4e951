#pragma once
// TRasterIO: the component through which the application, its scripts and
// the other imaging components load and save pictures. One instance works on
// one image: a TPxBitmap it owns or borrows (from the caller or an attached
// view), with the parameter record Params that readers fill and writers obey.
//
// Failures travel through Aborting, not through exceptions: after every
// request Aborting tells whether it failed. A file that cannot be opened or
// created, and the libraries' own errors, raise as well (Aborting is then
// True and LastIOError holds the message). Every load, save and parameter
// read ends with exactly one end-of-work event (OnFinishWork), after a
// failure too, with Aborting already set.
//
// In asynchronous mode, with a borrowed bitmap, every request runs on a
// background thread of its own and the call returns at once. The events of
// such a request reach an attached view as its messages 8027 (progress) and
// 8028 (end of work) in the view's thread, the component's events with them;
// without a view they are called on the background thread. Destroying the
// component cancels the running requests and waits for them; they never wait
// for the GUI thread, so that cannot deadlock. A stream or buffer handed to a
// background request must live until its end-of-work event.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/Colors.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "imaging/model/PxView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TMetafile;
class TPxImageCodec;
class TPxLayerTarget;
class TPxIOThread;
class TPxPreviewsDialog;

// What a scan asks of SANE (the device, options by name as scanimage takes
// them) and the status of the last one.
struct TPxAcquireParams {
  std::string Device;  // empty: the first device found
  std::vector<std::pair<std::string, std::string>> Options;
  int Status = 0;
  std::string StatusText;
};

// The print-preview dialog's settings, kept by the component.
struct TIOPrintPreviewParams {
  double MarginLeft = 1, MarginTop = 1, MarginRight = 1, MarginBottom = 1;
  int Position = 4;
  int Size = 1;
  double Width = -1, Height = -1;  // -1: automatic
  double Gamma = 1;
};

// The longer side of a metafile's picture is at most this many pixels.
extern int MetafileSizeLimit;
struct TPxReadJob;

enum TIOPreviewsParam : uint8_t { ioppDefaultLockPreview = 1, ioppApplyButton = 2 };
using TIOPreviewsParams = uint8_t;  // a set of TIOPreviewsParam bits
enum TPxDialogsMeasureUnit : uint8_t { ieduInches, ieduCm, ieduSelectableDefInches, ieduSelectableDefCm };

class TRasterIO : public TObject {
 public:
  explicit TRasterIO(TObject* Owner = nullptr);
  // A component working on Bitmap (not owned).
  static std::unique_ptr<TRasterIO> CreateFromBitmap(TPxBitmap* Bitmap);
  ~TRasterIO() override;
  TRasterIO(const TRasterIO&) = delete;
  TRasterIO& operator=(const TRasterIO&) = delete;
  std::string ClassName() const override { return "TRasterIO"; }

  // ---- properties ------------------------------------------------------------
  TPxView* AttachedRaster() const { return FAttachedRaster.load(); }
  // nullptr gives an own empty working bitmap; a view lends its bitmap.
  void SetAttachedRaster(TPxView* View);
  // The view's background when a view is attached, else the own colour.
  TColor Background();
  void SetBackground(TColor Color);
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage Value) { FMsgLanguage = Value; }
  TIOPreviewsParams PreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TIOPreviewsParams Value) { FPreviewsParams = Value; }
  // The font of the parameters dialog; setting it copies the given font.
  const TFont& PreviewFont() const { return FPreviewFont; }
  void SetPreviewFont(const TFont& Value) { FPreviewFont = Value; }
  // The stream savers of JPEG, TIFF and PCX write, and their loaders expect,
  // the 12-byte stream header.
  bool StreamHeaders() const { return FStreamHeaders; }
  void SetStreamHeaders(bool Value) { FStreamHeaders = Value; }
  TPxDialogsMeasureUnit DialogsMeasureUnit() const { return FDialogsMeasureUnit; }
  void SetDialogsMeasureUnit(TPxDialogsMeasureUnit Value) { FDialogsMeasureUnit = Value; }
  // After a load, resample so that horizontal and vertical DPI agree.
  bool AutoAdjustDPI() const { return FAutoAdjustDPI; }
  void SetAutoAdjustDPI(bool Value) { FAutoAdjustDPI = Value; }
  bool FilteredAdjustDPI() const { return FFilteredAdjustDPI; }
  void SetFilteredAdjustDPI(bool Value) { FFilteredAdjustDPI = Value; }
  bool SimplifiedParamsDialogs() const { return FSimplifiedParamsDialogs; }
  void SetSimplifiedParamsDialogs(bool Value) { FSimplifiedParamsDialogs = Value; }
  // Readers keep the file's own pixel format (kept in Params).
  bool NativePixelFormat() const { return FParams && FParams->IsNativePixelFormat; }
  void SetNativePixelFormat(bool Value) {
    if (FParams) FParams->IsNativePixelFormat = Value;
  }

  // Downloads go through this proxy when it is set, with these credentials.
  const std::string& ProxyAddress() const { return FProxyAddress; }
  void SetProxyAddress(const std::string& Value) { FProxyAddress = Value; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& Value) { FProxyUser = Value; }
  const std::string& ProxyPassword() const { return FProxyPassword; }
  void SetProxyPassword(const std::string& Value) { FProxyPassword = Value; }

  TPxProgressEvent OnProgress;
  TPxNotifyEvent OnFinishWork;
  // Before the parameters dialog: Handled True answers True without it.
  std::function<void(TObject* Sender, bool& Handled)> OnDoPreviews;
  // The dialog is prepared and about to be shown.
  std::function<void(TObject* Sender, TPxPreviewsDialog* Dialog)> OnIOPreview;
  // An image from a scanner or camera; Handled True keeps it from the component.
  std::function<void(TObject* Sender, TPxBitmap& Bitmap, bool& Handled)> OnAcquireBitmap;

  // ---- dialogs and acquisition -----------------------------------------------
  // The modal parameters dialog on the pages given (a set of pp* bits); True
  // when it closed with OK. False without a dialog installed by the application.
  virtual bool DoPreviews(uint16_t Pages);
  // One image from a scanner into the working bitmap. Api 0 (TWAIN) and 1
  // (WIA) both scan through SANE with AcquireParams; other values acquire
  // nothing. True at once while another acquisition runs.
  bool Acquire(uint8_t Api);
  TPxAcquireParams& AcquireParams() { return FAcquireParams; }
  TIOPrintPreviewParams& PrintPreviewParams() { return FPrintPreviewParams; }
  // An image delivered by a scanner or camera.
  virtual void DoAcquireBitmap(TPxBitmap& Bitmap, TIOParamsVals& Params);
  void ClearAcquireBusy() { FAcquireBusy.store(false); }
  virtual void AcquireBitmapEvent(TPxBitmap& Bitmap, bool& Handled);
  // A scan's progress: reported, and True while the request goes on.
  bool WIAProgress(int Percent);
  // Capture notifications go to the view's window: there is no capture
  // object on this platform, so nothing is to be done.
  void UpdateDShowNotifyWindow() {}
  uint8_t BWMethod() const { return FBWMethod; }
  void SetBWMethod(uint8_t Value);

  // ---- state -----------------------------------------------------------------
  TIOParamsVals& Params() { return *FParams; }
  // Inside a request (on its thread): that request's abort flag, the one its
  // progress record points at. Elsewhere: the outcome of the last request;
  // setting it True there also cancels the running background requests
  // (they stop at their next progress report).
  bool Aborting() const;
  void SetAborting(bool Value);
  // The message of the error that ended the last failed request, if one did.
  std::string LastIOError() const;
  bool Asynchronous() const { return FAsynchronous.load(); }
  void SetAsynchronous(bool Value) { FAsynchronous.store(Value); }
  TPxBitmap* WorkingBitmap() const { return FWorkingBitmap; }
  bool OwnsWorkingBitmap() const { return FOwnedBitmap != nullptr && FOwnedBitmap.get() == FWorkingBitmap; }
  TBitmap* AttachedBitmap() const { return FAttachedBitmap; }
  // Works on Bitmap (not owned); nullptr is ignored while a view is attached.
  void SetAttachedPxBitmap(TPxBitmap* Bitmap);
  // Works on a system bitmap as the pixel storage; nullptr is ignored while a
  // view is attached.
  void SetAttachedBitmap(TBitmap* Bitmap);
  // The working bitmap's system bitmap when it lives in one, else AttachedBitmap.
  TBitmap* GetVclBitmap();

  // ---- helpers of every request ---------------------------------------------------
  // False without a working bitmap; True when Allowed is empty or holds the
  // working bitmap's format.
  bool PrepareBitmap(std::initializer_list<TPxPixelFormat> Allowed = {});
  // Makes the attached targets show the new image.
  void Update();
  // With AutoAdjustDPI: resamples so that DpiX and DpiY become equal.
  void EqualizeDPI();
  // Resolutions below 2 become the process-wide default.
  void FixDefaultDPI();
  // True on one of this component's background threads.
  bool InIOThread();
  // Waits until no background request of this component runs; SetAborting
  // cancels them meanwhile.
  void WaitForIOThreads(bool SetAborting);

  // ---- events ------------------------------------------------------------------
  // Reports 100 %, then fires OnFinishWork.
  virtual void DoFinishWork();
  virtual void DoProgress(TObject* Sender, int Percent);
  // A view that keeps a resolution takes Params' DPI.
  virtual void UpdateViewDPI();

  // ---- dispatch entries ------------------------------------------------------------
  // By the extension.
  virtual void LoadFromFile(const std::string& FileName);
  // By the content; by the extension when the content says nothing.
  virtual void LoadFromFileAuto(const std::string& FileName);
  virtual void LoadFromFileFormat(const std::string& FileName, int FileType);
  // By the content.
  virtual void LoadFromStream(TStream& Stream);
  // FileType 0: by the content.
  virtual void LoadFromStreamFormat(TStream& Stream, int FileType);
  virtual void LoadFromBuffer(const void* Buffer, int64_t BufferSize, int FileType);
  // A picture another component read from a file, taken over as if
  // LoadFromFile had read it here: Image's pixels move into the working
  // bitmap (Image is left empty, nothing is copied), Params become this
  // component's, Error is the message of a read that was usable but not
  // whole; the attached view and the end-of-work event hear of it as
  // after a load.
  void TakeLoadedImage(TPxBitmap& Image, const TIOParamsVals& Params, const std::string& Error);
  // By the extension.
  virtual void SaveToFile(const std::string& FileName);
  virtual void SaveToStream(TStream& Stream, int FileType);
  // Only the parameters, never the pixels of the working bitmap.
  virtual void ParamsFromFile(const std::string& FileName);
  virtual void ParamsFromFileFormat(const std::string& FileName, int FileType);
  virtual void ParamsFromStream(TStream& Stream);
  virtual void ParamsFromStreamFormat(TStream& Stream, int FileType);
  virtual void ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int FileType);
  // http, https and ftp addresses.
  virtual void LoadFromURL(const std::string& URL);
  // The image as text in FileName: Language 0 a Pascal byte array, 1 a C
  // initialiser list, 2 Base64 (each of the image saved as FileType), 3 a
  // character picture; others an empty file. A failed save leaves no file
  // (and Aborting set); a failing write raises.
  void SaveToText(const std::string& FileName, int FileType, int Language);

  // ---- per-format operations ---------------------------------------------------
  // The common shape around the codec registered for FileType. The loaders
  // return the codec's image count (-1 when handed to a background thread).
  int LoadFromFileWithCodec(int FileType, const std::string& FileName);
  int LoadFromStreamWithCodec(int FileType, TStream& Stream);
  void SaveToFileWithCodec(int FileType, const std::string& FileName);
  void SaveToStreamWithCodec(int FileType, TStream& Stream);

  int LoadFromFileTIFF(const std::string& F) { return LoadFromFileWithCodec(ioTIFF, F); }
  int LoadFromStreamTIFF(TStream& S) { return LoadFromStreamWithCodec(ioTIFF, S); }
  void SaveToFileTIFF(const std::string& F) { SaveToFileWithCodec(ioTIFF, F); }
  void SaveToStreamTIFF(TStream& S) { SaveToStreamWithCodec(ioTIFF, S); }
  int LoadFromFileGIF(const std::string& F) { return LoadFromFileWithCodec(ioGIF, F); }
  int LoadFromStreamGIF(TStream& S) { return LoadFromStreamWithCodec(ioGIF, S); }
  void SaveToFileGIF(const std::string& F) { SaveToFileWithCodec(ioGIF, F); }
  void SaveToStreamGIF(TStream& S) { SaveToStreamWithCodec(ioGIF, S); }
  void LoadFromFileJPEG(const std::string& F) { LoadFromFileWithCodec(ioJPEG, F); }
  void LoadFromStreamJPEG(TStream& S) { LoadFromStreamWithCodec(ioJPEG, S); }
  void SaveToFileJPEG(const std::string& F) { SaveToFileWithCodec(ioJPEG, F); }
  void SaveToStreamJPEG(TStream& S) { SaveToStreamWithCodec(ioJPEG, S); }
  // Source's JPEG copied to Dest with the EXIF of Params in place of its own.
  bool CopyJPEGWithEXIF(TMemoryStream& Source, TStream& Dest);
  // Lossless transformation; CopyMarkers True copies the comments only.
  // CutRect is inclusive. True when it succeeded.
  bool JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                             bool CopyMarkers, const TRect& CutRect, bool UpdateEXIF);
  void LoadFromFilePCX(const std::string& F) { LoadFromFileWithCodec(ioPCX, F); }
  void LoadFromStreamPCX(TStream& S) { LoadFromStreamWithCodec(ioPCX, S); }
  void SaveToFilePCX(const std::string& F) { SaveToFileWithCodec(ioPCX, F); }
  void SaveToStreamPCX(TStream& S) { SaveToStreamWithCodec(ioPCX, S); }
  void LoadFromFileBMP(const std::string& F) { LoadFromFileWithCodec(ioBMP, F); }
  void LoadFromStreamBMP(TStream& S) { LoadFromStreamWithCodec(ioBMP, S); }
  void SaveToFileBMP(const std::string& F) { SaveToFileWithCodec(ioBMP, F); }
  void SaveToStreamBMP(TStream& S) { SaveToStreamWithCodec(ioBMP, S); }
  void LoadFromFileICO(const std::string& F) { LoadFromFileWithCodec(ioICO, F); }
  void LoadFromStreamICO(TStream& S) { LoadFromStreamWithCodec(ioICO, S); }
  void SaveToFileICO(const std::string& F) { SaveToFileWithCodec(ioICO, F); }
  void SaveToStreamICO(TStream& S) { SaveToStreamWithCodec(ioICO, S); }
  void LoadFromFileCUR(const std::string& F) { LoadFromFileWithCodec(ioCUR, F); }
  void LoadFromStreamCUR(TStream& S) { LoadFromStreamWithCodec(ioCUR, S); }
  void LoadFromFilePNG(const std::string& F) { LoadFromFileWithCodec(ioPNG, F); }
  void LoadFromStreamPNG(TStream& S) { LoadFromStreamWithCodec(ioPNG, S); }
  void SaveToFilePNG(const std::string& F) { SaveToFileWithCodec(ioPNG, F); }
  void SaveToStreamPNG(TStream& S) { SaveToStreamWithCodec(ioPNG, S); }
  void LoadFromFileTGA(const std::string& F) { LoadFromFileWithCodec(ioTGA, F); }
  void LoadFromStreamTGA(TStream& S) { LoadFromStreamWithCodec(ioTGA, S); }
  void SaveToFileTGA(const std::string& F) { SaveToFileWithCodec(ioTGA, F); }
  void SaveToStreamTGA(TStream& S) { SaveToStreamWithCodec(ioTGA, S); }
  void LoadFromFilePXM(const std::string& F) { LoadFromFileWithCodec(ioPXM, F); }
  void LoadFromStreamPXM(TStream& S) { LoadFromStreamWithCodec(ioPXM, S); }
  void SaveToFilePXM(const std::string& F) { SaveToFileWithCodec(ioPXM, F); }
  void SaveToStreamPXM(TStream& S) { SaveToStreamWithCodec(ioPXM, S); }
  void LoadFromFileJP2(const std::string& F) { LoadFromFileWithCodec(ioJP2, F); }
  void LoadFromStreamJP2(TStream& S) { LoadFromStreamWithCodec(ioJP2, S); }
  void SaveToFileJP2(const std::string& F) { SaveToFileWithCodec(ioJP2, F); }
  void SaveToStreamJP2(TStream& S) { SaveToStreamWithCodec(ioJP2, S); }
  void LoadFromFileJ2K(const std::string& F) { LoadFromFileWithCodec(ioJ2K, F); }
  void LoadFromStreamJ2K(TStream& S) { LoadFromStreamWithCodec(ioJ2K, S); }
  void SaveToFileJ2K(const std::string& F) { SaveToFileWithCodec(ioJ2K, F); }
  void SaveToStreamJ2K(TStream& S) { SaveToStreamWithCodec(ioJ2K, S); }
  void LoadFromFileWBMP(const std::string& F) { LoadFromFileWithCodec(ioWBMP, F); }
  void LoadFromStreamWBMP(TStream& S) { LoadFromStreamWithCodec(ioWBMP, S); }
  void SaveToFileWBMP(const std::string& F) { SaveToFileWithCodec(ioWBMP, F); }
  void SaveToStreamWBMP(TStream& S) { SaveToStreamWithCodec(ioWBMP, S); }
  void SaveToFilePS(const std::string& F) { SaveToFileWithCodec(ioPS, F); }
  void SaveToStreamPS(TStream& S) { SaveToStreamWithCodec(ioPS, S); }
  void SaveToFilePDF(const std::string& F) { SaveToFileWithCodec(ioPDF, F); }
  void SaveToStreamPDF(TStream& S) { SaveToStreamWithCodec(ioPDF, S); }
  void LoadFromFileDCX(const std::string& F) { LoadFromFileWithCodec(ioDCX, F); }
  void LoadFromStreamDCX(TStream& S) { LoadFromStreamWithCodec(ioDCX, S); }
  void SaveToFileDCX(const std::string& F) { SaveToFileWithCodec(ioDCX, F); }
  void SaveToStreamDCX(TStream& S) { SaveToStreamWithCodec(ioDCX, S); }
  // Camera raw through the reader registered for the extension "RAW": the
  // built-in one, or a plug-in that took the extension.
  void LoadFromFileRAW(const std::string& FileName);
  void LoadFromStreamRAW(TStream& Stream);
  // An empty name does nothing, not even the end-of-work event.
  void LoadFromFileRawBitmap(const std::string& F) {
    if (!F.empty()) LoadFromFileWithCodec(ioBMPRAW, F);
  }
  void LoadFromStreamRawBitmap(TStream& S) { LoadFromStreamWithCodec(ioBMPRAW, S); }
  void LoadFromFilePSD(const std::string& F) { LoadFromFileWithCodec(ioPSD, F); }
  void LoadFromStreamPSD(TStream& S) { LoadFromStreamWithCodec(ioPSD, S); }
  void SaveToFilePSD(const std::string& F) { SaveToFileWithCodec(ioPSD, F); }
  void SaveToStreamPSD(TStream& S) { SaveToStreamWithCodec(ioPSD, S); }
  // Object and layer files (ids 25 objects, 26 layers, 27 both): into the
  // attached view that takes them; from a file without one, the merged
  // image. A stream needs such a view. Other ids fail.
  void LoadFromFileVectorial(const std::string& FileName, int FileType);
  void LoadFromStreamVectorial(TStream& Stream, int FileType);
  void LoadFromFileDICOM(const std::string& F) { LoadFromFileWithCodec(ioDICOM, F); }
  void LoadFromStreamDICOM(TStream& S) { LoadFromStreamWithCodec(ioDICOM, S); }
  void LoadFromFileHDP(const std::string& F) { LoadFromFileWithCodec(ioHDP, F); }
  void LoadFromStreamHDP(TStream& S) { LoadFromStreamWithCodec(ioHDP, S); }
  void SaveToFileHDP(const std::string& F) { SaveToFileWithCodec(ioHDP, F); }
  void SaveToStreamHDP(TStream& S) { SaveToStreamWithCodec(ioHDP, S); }

  // Frames of an AVI video (the id-15 format): the file's first video stream
  // stays open for LoadAVIFrame until CloseAVIFile or the next OpenAVIFile.
  // OpenAVIFile returns the frame count (also AVI_FrameCount), 0 with
  // Aborting set when the file holds no readable video.
  int OpenAVIFile(const std::string& FileName);
  // Frame FrameIndex (0 .. count - 1) into the working bitmap; other indexes
  // load nothing. Always ends with the end-of-work event.
  void LoadAVIFrame(int FrameIndex);
  void CloseAVIFile();
  // Any video file the media libraries read: the frame count, 0 with
  // Aborting set when it cannot be played. LoadMediaFileFrame fires no
  // end-of-work event.
  int OpenMediaFile(const std::string& FileName);
  void LoadMediaFileFrame(int Index);
  void CloseMediaFile();
  bool IsMediaFileOpen() const;
  // Images, pages or frames of a file: 1 for single-image formats, 0 when it
  // cannot be read.
  int GetImageCountOfFile(const std::string& FileName);
  // The registry's format id for an extension ("jpg" or ".jpg"), or 0.
  int GetFileTypeOfExt(const std::string& Ext);
  // Metafiles played into the working bitmap at Width x Height: a negative
  // side follows the other in the metafile's aspect, both negative give its
  // own size; the longer side is at most MetafileSizeLimit. WithAlpha leaves
  // what the metafile does not draw transparent. The file and stream
  // variants raise for data that is no metafile and end with the end-of-work
  // event; the first one fires none.
  void ImportMetafile(const TMetafile& Metafile, int Width, int Height, bool WithAlpha);
  void ImportMetafile(const std::string& FileName, int Width, int Height, bool WithAlpha);
  void ImportMetafile(TStream& Stream, int Width, int Height, bool WithAlpha);
  // The metafile's parameters only.
  void ReadMetafileParams(TStream& Stream);
  // Multi-page PostScript and PDF documents: nothing opens one, so both
  // only finish a document that is open.
  void ClosePSFile() {}
  void ClosePDFFile() {}

 protected:
  // The progress record of a request: the internal callback (unless
  // Silent) and the abort flag.
  TProgressRec MakeProgress(bool Silent = false);

 private:
  friend class TPxIOThread;

  // True when a request must go to a background thread.
  bool HandsOver();
  // Runs the request on a new background thread.
  void StartIOThread(uint8_t RequestKind, std::function<void()> Operation);
  // Runs Body as one request with an abort flag of its own; the end-of-work
  // event follows exactly once, with the outcome published, also when Body
  // raises (the error sets Aborting and passes on).
  void RunRequest(const std::function<void()>& Body);
  // A request that cannot be carried out: Aborting and the end of work.
  void FailRequest(const std::string& Error = {});
  // Sets the running request's flag (a cancel keeps it set).
  void BeginRequest(bool Aborting) { SetAbortingFlag(Aborting); }
  void SetAbortingFlag(bool Value) { SetAborting(Value || CancelRequested()); }
  // True when the running request has been cancelled from outside.
  bool CancelRequested();
  // The count of cancels from outside; work outside a request (a download)
  // is cancelled when it has moved on, or while the component cancels all.
  int CancelCount() const;
  bool CancelledSince(int Count) const;
  // End-of-work events fired so far on the calling thread.
  static int FinishesOnThisThread();
  void RecordError(const std::string& Message);
  // A file save whose writer wrote nothing fails.
  void RefuseEmptyFile(TStream& File);
  // What a codec takes from the component: stream headers, background.
  void FillReadJob(TPxReadJob& Job);
  // The attached view as the target of an object, layer or layered file,
  // when it takes that kind; nullptr otherwise.
  std::unique_ptr<TPxLayerTarget> ViewTarget(int FileType);
  // The end of a read: background, resolution, alpha mask, DPI equalisation.
  void FinishRead(TPxImageCodec& Codec, TPxReadJob& Job);
  void ReadParamsOnly(TStream& Stream, int FileType, TProgressRec& Progress);
  // Events from a background thread go to a parented view's thread.
  bool PostsToView();
  void PostToView(int Message, int WParam, std::function<void()> Then);
  void Unregister();
  void UseOwnBitmap();
  void ViewBitmapChanged(bool Destroying);
  // Waits for the background requests before the attachment changes.
  void SettleBeforeAttach();

  void PlugInLoadFile(const std::string& FileName, int FileType, bool ByFormat);

  // For the background threads: wait until the starting thread has listed
  // the new one; a request that raised on its thread failed; a thread is done.
  void WaitUntilListed();
  void MarkFailed();
  void ThreadDone(const TPxIOThread* Thread);

  std::unique_ptr<TIOParamsVals> FParams;
  std::atomic<bool> FAsynchronous{false};
  std::unique_ptr<TPxBitmap> FOwnedBitmap;
  TPxBitmap* FWorkingBitmap = nullptr;
  TBitmap* FAttachedBitmap = nullptr;
  std::atomic<TPxView*> FAttachedRaster{nullptr};
  int FViewHandle = -1;
  TColor FOwnBackground = 0;
  TMsgLanguage FMsgLanguage = msSystem;
  TIOPreviewsParams FPreviewsParams = 0;
  TFont FPreviewFont;
  bool FStreamHeaders = false;
  TPxDialogsMeasureUnit FDialogsMeasureUnit = ieduInches;
  bool FAutoAdjustDPI = false;
  bool FFilteredAdjustDPI = false;
  bool FSimplifiedParamsDialogs = true;
  std::string FProxyAddress, FProxyUser, FProxyPassword;
  TPxAcquireParams FAcquireParams;
  TIOPrintPreviewParams FPrintPreviewParams;
  std::atomic<bool> FAcquireBusy{false};
  uint8_t FBWMethod = 1;

  // The request outcome, the last error and the background threads with
  // their locks (RasterIO.cpp).
  struct TState;
  std::unique_ptr<TState> FState;
  // The open AVI video and the open media file (RasterIOMedia.cpp).
  struct TMediaState;
  struct TMediaStateFree {
    void operator()(TMediaState* State) const;
  };
  std::unique_ptr<TMediaState, TMediaStateFree> FAVI, FMedia;
};

// EqualizeDPI on a given bitmap: a new bitmap (the caller owns it) whose
// sides make DpiX and DpiY of Params equal, the DPI set through Params'
// setters; no alpha channel is handled. Bitmap itself when nothing is to be
// done (equal or non-positive DPI, empty bitmap). Filtered converts Bitmap
// to px24RGB in place and resamples it smoothly.
TPxBitmap* EqualizeBitmapDPI(TPxBitmap* Bitmap, TIOParamsVals& Params, bool Filtered);

}  // namespace vindral
