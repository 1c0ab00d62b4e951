# The fuzz targets of the imaging library, one list: fuzz/Fuzz<Unit>.cpp in each folder
# named, fed its starting corpus fuzz/corpus/<unit>/ (see vindral_add_fuzzers).
set(imaging_dir ${CMAKE_CURRENT_LIST_DIR})
vindral_add_fuzzers(${imaging_dir}/model LIBS vindral_imaging UNITS RawRecord ICCProfile)
vindral_add_fuzzers(${imaging_dir}/processing LIBS vindral_imaging UNITS DIBBlock FilterFile)
vindral_add_fuzzers(${imaging_dir}/io LIBS vindral_imaging UNITS ImageIO)
vindral_add_fuzzers(${imaging_dir}/formats LIBS vindral_imaging
  UNITS BMP ICO PXM WBMP PNG GIF RawBitmap TIFFReader MAX_LEN GIF=1024 TIFFReader=4096)
vindral_add_fuzzers(${imaging_dir}/formats/jpeg LIBS vindral_imaging
  UNITS JPEGReader TIFFDirectory ExifBlock MakerNote)
vindral_add_fuzzers(${imaging_dir}/formats LIBS vindral_imaging UNITS PCX DCX TGA PSD J2000 DICOM HDP)
vindral_add_fuzzers(${imaging_dir}/formats/raw LIBS vindral_imaging UNITS CameraRaw)
vindral_add_fuzzers(${imaging_dir}/secondary LIBS vindral_imaging
  UNITS PictureDecoders PictureTIFF PictureEPS PictureTarga PicturePCX PicturePPM PicturePCD PictureGIF
        PicturePNG PicturePSP PictureSGI PictureRLA PictureAutodesk PictureCUT PicturePSD
  MAX_LEN PictureDecoders=4096)
